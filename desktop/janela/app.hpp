#pragma once
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/janela/acl.hpp"
#include "desktop/janela/assets.hpp"
#include "desktop/janela/managed_states.hpp"
#include "desktop/janela/window_system.hpp"

namespace morvik::janela {

// A program command as a page called it.
struct Invocation {
  std::string command;
  nlohmann::json args;  // an object, normally
  std::string label;    // the window whose web view sent it, never what the page says
};

// Answers one call of a page, exactly once, from any thread; the answer is
// delivered on the UI thread. A responder dropped unanswered rejects the call.
class Responder {
 public:
  Responder() = default;
  void resolve(std::string result_json) const;
  void reject(std::string error_text) const;
  bool answered() const;

 private:
  friend class App;
  struct State;
  explicit Responder(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

// Takes a program command: answers it now or later and returns true, or
// returns false without answering when it does not know the name.
using CommandHandler = std::function<bool(const Invocation&, Responder)>;

enum class RunEvent { exit_requested, exit };

struct AppInfo {
  std::string name;
  std::string version;
  std::string identifier;
};

inline constexpr std::string_view kAppOrigin = "morvik://localhost/";

struct AppConfig {
  AppInfo info;
  AccessTable access;
  EmbeddedAssetRecord assets;
  std::vector<std::string> asset_scope;  // path globs the asset protocol may read
  // The pages that may call the program are those whose address begins
  // with this: the application's own origin, or a development server's.
  std::string page_origin{kAppOrigin};
};

class App;

// The part of the application any thread may use: posting to the UI thread,
// events and the managed objects. It outlives the App: once the App is gone,
// posts and events are dropped and no managed object is found, so a thread
// that still holds it reaches nothing.
class AnyThreadApp : public std::enable_shared_from_this<AnyThreadApp> {
 public:
  // Thread: any.
  void post(std::function<void()> task);
  // Thread: any. Runs `task` on the UI thread with the App, unless the App
  // is gone by then.
  void on_ui_thread(std::function<void(App&)> task);
  // Thread: any.
  void emit(std::string_view event, std::string payload_json);
  // Thread: any. Null once the App is gone.
  template <class T>
  std::shared_ptr<T> get() const;

 private:
  friend class App;
  explicit AnyThreadApp(App& app) : app_(&app) {}
  void detach();

  mutable std::mutex mutex_;
  App* app_;  // Requires: mutex_.
};

// The application over a window system: windows by label, the page bridge
// (commands in, events out), this layer's own services behind the access
// table, and the application's origin and asset protocol.
class App final : public WindowSystemHost {
 public:
  App(WindowSystem& system, AppConfig config);
  ~App() override;
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  void set_command_handler(CommandHandler handler);
  void set_window_event_handler(std::function<void(App&, const std::string& label, WindowEvent&)> handler);
  void set_run_event_handler(std::function<void(App&, RunEvent)> handler);
  void set_shortcut_handler(std::function<void(App&, const Atalho&, bool pressed)> handler);

  // Sends an event to every window, or to the one labelled `label`. Any
  // thread; never blocks; events reach each window's page in emission order.
  // `payload_json` is JSON text.
  void emit(std::string_view event, std::string payload_json);
  void emit_to(std::string_view label, std::string_view event, std::string payload_json);
  void emit(std::string_view event, const nlohmann::json& payload) { emit(event, payload.dump()); }

  // Runs `task` on the UI thread after everything posted before it. Any thread.
  void post(std::function<void()> task);

  // UI thread from here on.
  Resultado<void> create_window(WindowConfig config);
  WindowSystem& windows() { return system_; }
  const AppInfo& info() const { return config_.info; }
  // Closes the window as one whose close was already agreed to: its page
  // asked for it (through the window service) or the application itself.
  Resultado<void> close_confirmed(std::string_view label);
  // Whether the close the window now reports was agreed to, once: a close
  // from the window manager (Alt+F4, the taskbar) was not, and the page did
  // not get to ask the user first.
  bool take_confirmed_close(std::string_view label);
  // Whether the window's page now listens for `event`: it asked to and has
  // not since stopped, reloaded or lost its web process.
  bool listens(std::string_view label, std::string_view event) const;
  // Hands a close the window manager asked for to the window's page as
  // `event`. A page that is alive says at once that it has it
  // (`close_received`), before it asks the user anything. One that has not
  // within `bound`, or by the window's next close request, is frozen: its
  // page is ended and the window closes as confirmed.
  void hand_close_to_page(std::string_view label, std::string_view event, std::chrono::milliseconds bound);
  void close_received(std::string_view label);

  // The application's managed objects. Any thread.
  ManagedStates& managed() { return managed_; }

  // What threads other than the UI thread are handed. Any thread.
  std::shared_ptr<AnyThreadApp> any_thread() const { return any_thread_; }

  // The event loop until the last window is gone or `exit` is called.
  void run();
  void exit();
  // Called from the exit_requested handler: the event loop goes on, so work
  // that must end first does not hold the UI thread; the handler's owner
  // calls `exit` again once it ended. Thread: UI.
  void postpone_exit() { exit_postponed_ = true; }

  // WindowSystemHost
  void on_message(PageMessage message) override;
  void on_window_event(const std::string& label, WindowEvent& event) override;
  void on_drop(const std::string& label, DropEvent drop) override;
  AssetResponse on_app_request(std::string_view path) override;
  AssetResponse on_asset_request(std::string_view path) override;
  void on_shortcut(const Atalho& atalho, bool pressed) override;
  void on_exit_signal() override;

 private:
  Responder make_responder(std::function<void(PageReply)> reply);
  void call_service(const std::string& label, const std::string& name, const nlohmann::json& args, Responder responder);
  void request_exit();
  bool take_unreceived_close(std::string_view label);
  void end_frozen_page(const std::string& label);

  WindowSystem& system_;
  AppConfig config_;
  AssetProvider assets_;
  ManagedStates managed_;
  CommandHandler command_handler_;
  std::function<void(App&, const std::string&, WindowEvent&)> window_event_handler_;
  std::function<void(App&, RunEvent)> run_event_handler_;
  std::function<void(App&, const Atalho&, bool)> shortcut_handler_;
  bool exiting_ = false;
  bool exit_postponed_ = false;
  std::vector<std::string> confirmed_closes_;  // windows closed by close_confirmed, until they report it
  // By window, the close handed to its page that it has not said it has.
  std::map<std::string, std::uint64_t, std::less<>> unreceived_closes_;
  std::uint64_t closes_handed_ = 0;
  // By window, each event's listeners on its page.
  std::map<std::string, std::map<std::string, int, std::less<>>, std::less<>> listeners_;
  std::shared_ptr<AnyThreadApp> any_thread_;
};

template <class T>
std::shared_ptr<T> AnyThreadApp::get() const {
  std::lock_guard lock(mutex_);
  return app_ != nullptr ? app_->managed().get<T>() : nullptr;
}

// The page's entry point for events: `window.__morvikEvento(name, payload)`.
inline constexpr std::string_view kEventEntryPoint = "__morvikEvento";

// The script that delivers one event to a page.
std::string event_delivery_script(std::string_view event, std::string_view payload_json);

// Events this layer sends to a page about its own window.
inline constexpr std::string_view kResizedEvent = "window:resized";
inline constexpr std::string_view kDragDropEvent = "window:drag-drop";

}  // namespace morvik::janela
