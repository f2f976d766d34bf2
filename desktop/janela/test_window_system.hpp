#pragma once
#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "desktop/janela/window_system.hpp"

namespace morvik::test {}

namespace morvik::janela::test {
// A file's `test::` finds the shared helpers too, wherever a batch of test
// files has declared this namespace before it.
using namespace morvik::test;

// A window system without a display, for the layers above: windows are
// records, scripts and requests are written down, and posted tasks wait until
// the test drains them, standing in for the event loop.
class TestWindowSystem final : public WindowSystem {
 public:
  struct Window {
    WindowConfig config;
    WindowState state;
    std::vector<std::string> scripts;
  };

  void attach(WindowSystemHost& host) override {
    ui_.check("attach");
    host_ = &host;
  }
  Resultado<void> create_window(const WindowConfig& config) override {
    ui_.check("create_window");
    if (create_error) return falha(*create_error);
    if (windows.contains(config.label)) return falha("exists");
    Window window{config, {}, {}};
    window.state.visible = config.visible;
    window.state.focused = config.focus;
    window.state.title = config.title;
    windows.emplace(config.label, std::move(window));
    return {};
  }
  bool has_window(std::string_view label) const override {
    ui_.check("has_window");
    return windows.contains(std::string(label));
  }
  std::vector<std::string> labels() const override {
    ui_.check("labels");
    std::vector<std::string> out;
    for (const auto& [label, window] : windows) out.push_back(label);
    return out;
  }
  Resultado<void> load(std::string_view label, std::string_view url) override {
    ui_.check("load");
    return act(label, "load", [&](Window& w) { w.config.url = url; });
  }
  Resultado<void> show(std::string_view label) override {
    ui_.check("show");
    return act(label, "show", [](Window& w) { w.state.visible = true; });
  }
  Resultado<void> hide(std::string_view label) override {
    ui_.check("hide");
    return act(label, "hide", [](Window& w) { w.state.visible = false; });
  }
  // Like the desktop's window manager, a change of the minimised state is
  // reported as an event once the state holds.
  Resultado<void> minimize(std::string_view label) override {
    ui_.check("minimize");
    return set_minimized(label, "minimize", true);
  }
  Resultado<void> unminimize(std::string_view label) override {
    ui_.check("unminimize");
    return set_minimized(label, "unminimize", false);
  }
  Resultado<void> toggle_maximize(std::string_view label) override {
    ui_.check("toggle_maximize");
    return act(label, "toggle_maximize", [](Window& w) { w.state.maximized = !w.state.maximized; });
  }
  Resultado<void> focus(std::string_view label) override {
    ui_.check("focus");
    return act(label, "focus", [](Window& w) { w.state.focused = true; });
  }
  Resultado<void> start_dragging(std::string_view label) override {
    ui_.check("start_dragging");
    return act(label, "start_dragging", [](Window&) {});
  }
  Resultado<void> close(std::string_view label) override {
    ui_.check("close");
    if (!has_window(label)) return falha("no window");
    calls.push_back("close " + std::string(label));
    WindowEvent event{WindowEventKind::close_requested};
    host_->on_window_event(std::string(label), event);
    if (!event.keep_open) return destroy(label);
    return {};
  }
  Resultado<void> destroy(std::string_view label) override {
    ui_.check("destroy");
    if (!has_window(label)) return falha("no window");
    calls.push_back("destroy " + std::string(label));
    windows.erase(std::string(label));
    WindowEvent event{WindowEventKind::destroyed};
    host_->on_window_event(std::string(label), event);
    return {};
  }
  void end_page(std::string_view label) override {
    ui_.check("end_page");
    if (!has_window(label)) return;
    calls.push_back("end_page " + std::string(label));
    page_ended(std::string(label));
  }
  std::optional<WindowState> state(std::string_view label) const override {
    ui_.check("state");
    const auto it = windows.find(std::string(label));
    if (it == windows.end()) return std::nullopt;
    return it->second.state;
  }
  void evaluate_script(std::string_view label, std::string script) override {
    ui_.check("evaluate_script");
    if (auto it = windows.find(std::string(label)); it != windows.end())
      it->second.scripts.push_back(std::move(script));
  }
  void post(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(task));
  }
  // Waits for `elapse`, which stands in for time passing.
  void post_after(std::chrono::milliseconds delay, std::function<void()> task) override {
    ui_.check("post_after");
    timers_.emplace(now_ + delay, std::move(task));
  }
  // Time passes by `by`: the timers then due run, the earliest first.
  void elapse(std::chrono::milliseconds by) {
    now_ += by;
    while (!timers_.empty() && timers_.begin()->first <= now_) {
      auto task = std::move(timers_.begin()->second);
      timers_.erase(timers_.begin());
      task();
    }
  }
  void run() override {
    ui_.check("run");
    running = true;
    while (running) {
      if (drain() == 0) std::this_thread::yield();
    }
  }
  void quit() override {
    ui_.check("quit");
    running = false;
    calls.push_back("quit");
  }
  void file_dialog(std::string_view, const FileDialogOptions& options,
                   std::function<void(std::optional<std::vector<std::string>>)> done) override {
    last_dialog = options;
    done(dialog_answer);
  }
  void message_dialog(std::string_view, std::string_view, std::string_view message, MessageKind,
                      std::function<void()> done) override {
    calls.push_back("message " + std::string(message));
    done();
  }
  Resultado<void> open_url(std::string_view url) override {
    ui_.check("open_url");
    calls.push_back("open_url " + std::string(url));
    return {};
  }
  Resultado<void> notify(std::string_view title, std::string_view body) override {
    ui_.check("notify");
    calls.push_back("notify " + std::string(title) + " / " + std::string(body));
    return {};
  }

  anexos::ClipboardContent read_clipboard() override {
    ui_.check("read_clipboard");
    return clipboard;
  }
  Resultado<void> start_global_shortcuts() override {
    ui_.check("start_global_shortcuts");
    if (shortcut_service_error) return falha(*shortcut_service_error);
    return {};
  }
  Resultado<void> bind_global_shortcut(const Atalho& atalho) override {
    ui_.check("bind_global_shortcut");
    calls.push_back("bind_global_shortcut");
    if (shortcut_error) return falha(*shortcut_error);
    if (std::ranges::find(global_shortcuts, atalho) == global_shortcuts.end()) global_shortcuts.push_back(atalho);
    return {};
  }
  // A key-down of a bound global shortcut, as from any program; false when
  // none is bound to it.
  bool global_key(const Atalho& atalho) {
    if (std::ranges::find(global_shortcuts, atalho) == global_shortcuts.end()) return false;
    host_->on_shortcut(atalho, true);
    return true;
  }
  Resultado<void> tray_create(const TrayIcon& icon, TrayHandlers handlers) override {
    ui_.check("tray_create");
    calls.push_back("tray_create " + icon.id);
    if (tray_error) return falha(*tray_error);
    std::lock_guard lock(mutex_);
    trays[icon.id] = Tray{icon, std::move(handlers)};
    return {};
  }
  bool tray_exists(std::string_view id) const override {
    std::lock_guard lock(mutex_);
    return trays.contains(std::string(id));
  }
  void tray_remove(std::string_view id) override {
    ui_.check("tray_remove");
    calls.push_back("tray_remove " + std::string(id));
    std::lock_guard lock(mutex_);
    trays.erase(std::string(id));
  }
  Resultado<void> tray_set_menu(std::string_view id, const std::vector<TrayMenuItem>& menu) override {
    ui_.check("tray_set_menu");
    std::lock_guard lock(mutex_);
    auto it = trays.find(std::string(id));
    if (it == trays.end()) return falha("no tray icon");
    it->second.icon.menu = menu;
    return {};
  }
  Resultado<void> tray_set_tooltip(std::string_view id, std::string_view tooltip) override {
    ui_.check("tray_set_tooltip");
    std::lock_guard lock(mutex_);
    auto it = trays.find(std::string(id));
    if (it == trays.end()) return falha("no tray icon");
    it->second.icon.tooltip = tooltip;
    return {};
  }

  Resultado<void> capture_shortcut(std::string_view label, const Atalho& atalho, bool on) override {
    ui_.check("capture_shortcut");
    if (capture_error) return falha(*capture_error);
    if (!has_window(label)) return falha("no window");
    calls.push_back(std::string(on ? "capture on " : "capture off ") + std::string(label));
    auto& captured = shortcuts[std::string(label)];
    std::erase(captured, atalho);
    if (on) captured.push_back(atalho);
    return {};
  }
  bool capturing(std::string_view label, const Atalho& atalho) const {
    const auto it = shortcuts.find(std::string(label));
    return it != shortcuts.end() && std::ranges::find(it->second, atalho) != it->second.end();
  }
  // Keys on a window as the user would press them: a captured shortcut is
  // reported; true when it was taken from the page.
  bool key(std::string_view label, const Atalho& atalho, bool pressed) {
    if (!capturing(label, atalho)) return false;
    host_->on_shortcut(atalho, pressed);
    return true;
  }

  // The window's page went away, as when its web process ends.
  void page_ended(const std::string& label) {
    WindowEvent event{WindowEventKind::page_ended};
    host_->on_window_event(label, event);
  }

  // The process asked to end, as SIGTERM does.
  void exit_signal() { host_->on_exit_signal(); }

  // Runs what was posted so far, in order; returns how many ran.
  std::size_t drain() {
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard lock(mutex_);
      batch.swap(posted_);
    }
    for (auto& task : batch) task();
    return batch.size();
  }

  // A page message as the web view of `label` would deliver it; the reply
  // lands in `replies`.
  void send(const std::string& label, const std::string& body,
            const std::string& page = "morvik://localhost/index.html") {
    PageMessage message;
    message.label = label;
    message.page_uri = page;
    message.body = body;
    message.reply = [this](PageReply reply) { replies.push_back(std::move(reply)); };
    host_->on_message(std::move(message));
  }

  WindowSystemHost* host() { return host_; }

  std::map<std::string, Window> windows;
  std::vector<std::string> calls;
  std::vector<PageReply> replies;
  std::optional<std::vector<std::string>> dialog_answer;
  std::optional<std::string> create_error;  // set: every window creation fails with it
  struct Tray {
    TrayIcon icon;
    TrayHandlers handlers;
  };
  std::map<std::string, Tray> trays;                     // under the lock while other threads may ask
  std::optional<std::string> tray_error;                 // set: every tray icon creation fails with it
  std::map<std::string, std::vector<Atalho>> shortcuts;  // captured, by window
  std::optional<std::string> capture_error;              // set: every capture change fails with it
  FileDialogOptions last_dialog;
  anexos::ClipboardContent clipboard = anexos::clipboard::Nothing{};  // what `read_clipboard` answers
  std::vector<Atalho> global_shortcuts;                               // bound across the desktop
  std::optional<std::string> shortcut_service_error;                  // set: global shortcuts cannot start
  std::optional<std::string> shortcut_error;                          // set: every global binding fails with it
  bool running = false;

 private:
  template <typename Action>
  Resultado<void> act(std::string_view label, const char* name, Action action) {
    auto it = windows.find(std::string(label));
    if (it == windows.end()) return falha("no window");
    calls.push_back(std::string(name) + " " + std::string(label));
    action(it->second);
    return {};
  }

  Resultado<void> set_minimized(std::string_view label, const char* name, bool minimized) {
    const auto it = windows.find(std::string(label));
    const bool changes = it != windows.end() && it->second.state.minimized != minimized;
    if (auto done = act(label, name, [&](Window& w) { w.state.minimized = minimized; }); !done) return done;
    if (changes && host_ != nullptr) {
      WindowEvent event{WindowEventKind::minimized_changed};
      event.minimized = minimized;
      host_->on_window_event(std::string(label), event);
    }
    return {};
  }

  UiThreadGuard ui_;
  WindowSystemHost* host_ = nullptr;
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> posted_;
  std::chrono::milliseconds now_{0};
  std::multimap<std::chrono::milliseconds, std::function<void()>> timers_;  // by when each is due
};

}  // namespace morvik::janela::test
