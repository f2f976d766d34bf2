#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/anexos/area_de_transferencia.hpp"
#include "core/base/erro.hpp"
#include "desktop/janela/assets.hpp"

namespace morvik::janela {

// An image as RGBA bytes, 8 bits a channel, row after row from the top.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::span<const std::uint8_t> pixels;
};

// How a window is made. Sizes are logical pixels.
struct WindowConfig {
  std::string label;
  std::string url = "index.html";  // a path of the application's own origin
  std::string title;
  double width = 800;
  double height = 600;
  bool center = true;
  bool decorations = true;
  bool resizable = true;
  bool visible = true;
  bool focus = true;
  bool file_drop = true;
  bool zoom_hotkeys = false;
};

struct WindowState {
  bool visible = false;
  bool focused = false;
  bool maximized = false;
  bool minimized = false;
  bool fullscreen = false;
  bool decorated = false;
  bool resizable = false;
  double scale_factor = 1;
  int x = 0, y = 0;
  int width = 0, height = 0;  // logical pixels
  std::string title;
};

// `page_ended`: the window's page is gone with the events it listened for,
// its web process having ended or another load begun.
enum class WindowEventKind { focus_changed, resized, minimized_changed, close_requested, destroyed, page_ended };

struct WindowEvent {
  WindowEventKind kind;
  bool focused = false;    // focus_changed
  bool minimized = false;  // minimized_changed: the window was just minimised (false: restored)
  int width = 0;           // resized
  int height = 0;
  bool keep_open = false;  // close_requested: a handler sets it to keep the window
};

// Files dropped on a window, the position in physical pixels of its view.
struct DropEvent {
  std::vector<std::string> paths;
  double x = 0;
  double y = 0;
};

struct FileDialogOptions {
  std::string title;
  bool directory = false;
  bool multiple = false;
  bool save = false;
  std::string default_path;
};

enum class MessageKind { info, warning, error };

// A keyboard shortcut: a set of modifiers and a key (the lower-case
// character's code for letters, 0x20 for the space bar). Two shortcuts are
// the same when both are.
struct Atalho {
  enum Modificador : unsigned { ctrl = 1, shift = 2, alt = 4 };
  unsigned modificadores = 0;
  unsigned tecla = 0;
  bool operator==(const Atalho&) const = default;
};

inline constexpr Atalho kAtalhoDitado{Atalho::ctrl | Atalho::shift, 0x20};
inline constexpr Atalho kAtalhoPrint{Atalho::alt | Atalho::shift, 'p'};

// How a page's call ends: its result as JSON text, or the error text it is
// rejected with.
struct PageReply {
  bool ok = true;
  std::string text;
};

// A message a page sent, as JSON text. `reply` must be called exactly once,
// on the UI thread.
struct PageMessage {
  std::string label;     // the window of the web view that sent it
  std::string page_uri;  // the address of the page that sent it
  std::string body;
  std::function<void(PageReply)> reply;
};

// One line of a tray icon's menu: a disabled information line, a separator,
// or an enabled action that reports its id when chosen.
struct TrayMenuItem {
  enum class Kind { info, separator, action };
  Kind kind = Kind::info;
  std::string id;
  std::string text;
};

struct TrayIcon {
  std::string id;
  std::string title;  // the application's name, as the desktop lists it
  std::string tooltip;
  std::string icon_file;  // an image file; empty: none
  std::vector<TrayMenuItem> menu;
};

// What a tray icon reports, on the UI thread.
struct TrayHandlers {
  std::function<void(const std::string& item_id)> menu_chosen = [](const std::string&) {};
  // A left click on the icon.
  std::function<void()> activated = [] {};
  // The desktop's tray went away, and with it the icon: it no longer exists.
  std::function<void()> lost = [] {};
};

// What a window system reports to the layer above it. Called on the UI thread,
// except the two request handlers, which may be called on any thread.
class WindowSystemHost {
 public:
  virtual ~WindowSystemHost() = default;
  virtual void on_message(PageMessage message) = 0;
  virtual void on_window_event(const std::string& label, WindowEvent& event) = 0;
  virtual void on_drop(const std::string& label, DropEvent drop) = 0;
  virtual AssetResponse on_app_request(std::string_view path) = 0;
  virtual AssetResponse on_asset_request(std::string_view path) = 0;
  // A captured shortcut went down (`pressed`) or up, or a global one down.
  virtual void on_shortcut(const Atalho& atalho, bool pressed) = 0;
  // The process was asked to end (SIGTERM, SIGINT): it goes the way of the
  // application's own exit.
  virtual void on_exit_signal() = 0;
};

// The thread a window system is made on, the only one that may touch it. A
// call from another thread corrupts GTK's or WebKit's state long before
// anything shows it, so it ends the program at once, in every build.
class UiThreadGuard {
 public:
  // The thread never waits for the login shell's search path either: a
  // lookup there answers with what is already known.
  // Thread: UI.
  UiThreadGuard();
  // Thread: any.
  void check(std::string_view operation) const;
  // The other way round, for work that waits (git, a child process): on the
  // UI thread it would freeze every window, so there it ends the program.
  // Thread: any.
  void check_off(std::string_view operation) const;
  bool on_ui_thread() const { return std::this_thread::get_id() == owner_; }

 private:
  std::thread::id owner_ = std::this_thread::get_id();
};

// The operations the application needs from the native windows and web views.
// The real one is GTK with WebKitGTK; tests drive the layer above through their
// own. Except `post`, every operation runs on the UI thread.
class WindowSystem {
 public:
  virtual ~WindowSystem() = default;

  virtual void attach(WindowSystemHost& host) = 0;
  virtual Resultado<void> create_window(const WindowConfig& config) = 0;
  virtual bool has_window(std::string_view label) const = 0;
  virtual std::vector<std::string> labels() const = 0;
  virtual Resultado<void> load(std::string_view label, std::string_view url) = 0;

  virtual Resultado<void> show(std::string_view label) = 0;
  virtual Resultado<void> hide(std::string_view label) = 0;
  virtual Resultado<void> minimize(std::string_view label) = 0;
  virtual Resultado<void> unminimize(std::string_view label) = 0;
  virtual Resultado<void> toggle_maximize(std::string_view label) = 0;
  virtual Resultado<void> focus(std::string_view label) = 0;
  virtual Resultado<void> start_dragging(std::string_view label) = 0;
  // Asks the window to close, as its close button would (a close-requested event first).
  virtual Resultado<void> close(std::string_view label) = 0;
  // Removes the window at once, without a close-requested event.
  virtual Resultado<void> destroy(std::string_view label) = 0;
  // Ends the window's page, its web process with it, for one that no longer
  // answers; the window stays, blank, and reports the page ended. A window
  // gone needs nothing.
  virtual void end_page(std::string_view label) = 0;
  virtual std::optional<WindowState> state(std::string_view label) const = 0;

  // Runs a script in the window's page; failures are dropped. Scripts given to
  // one window run in the order they were given.
  virtual void evaluate_script(std::string_view label, std::string script) = 0;

  // Hands an event to the window's page, in order with its scripts.
  virtual void deliver_event(std::string_view label, std::string_view event, std::string_view payload_json);

  // Runs `task` on the UI thread, after every task posted before it. Any thread.
  virtual void post(std::function<void()> task) = 0;
  // Runs `task` on the UI thread once `delay` has passed, unless the window
  // system is gone by then. Thread: UI.
  virtual void post_after(std::chrono::milliseconds delay, std::function<void()> task) = 0;

  // The event loop, until `quit`.
  virtual void run() = 0;
  virtual void quit() = 0;

  virtual void file_dialog(std::string_view label, const FileDialogOptions& options,
                           std::function<void(std::optional<std::vector<std::string>>)> done) = 0;
  virtual void message_dialog(std::string_view label, std::string_view title, std::string_view message,
                              MessageKind kind, std::function<void()> done) = 0;
  virtual Resultado<void> open_url(std::string_view url) = 0;
  virtual Resultado<void> notify(std::string_view title, std::string_view body) = 0;
  // What the clipboard holds to attach; never fails.
  virtual anexos::ClipboardContent read_clipboard() = 0;

  // Shortcuts taken across the desktop, for keys pressed while another
  // program has the focus. `start_global_shortcuts` fails where the desktop
  // lets nothing take them; `bind_global_shortcut` takes one shortcut, whose
  // every key-down then reaches the host's `on_shortcut` as a press on the UI
  // thread, and fails when another program holds it.
  virtual Resultado<void> start_global_shortcuts() = 0;
  virtual Resultado<void> bind_global_shortcut(const Atalho& atalho) = 0;

  // Tray icons by id. An icon exists only while the desktop shows it: creating
  // one fails where nothing would show it. `tray_exists` may be called from any
  // thread.
  virtual Resultado<void> tray_create(const TrayIcon& icon, TrayHandlers handlers) = 0;
  virtual bool tray_exists(std::string_view id) const = 0;
  virtual void tray_remove(std::string_view id) = 0;
  virtual Resultado<void> tray_set_menu(std::string_view id, const std::vector<TrayMenuItem>& menu) = 0;
  virtual Resultado<void> tray_set_tooltip(std::string_view id, std::string_view tooltip) = 0;

  // While on, the window's own key presses and releases of the shortcut are
  // taken ahead of its page and reported (held keys repeat the press); the
  // page never sees them. Turning it on or off twice changes nothing.
  virtual Resultado<void> capture_shortcut(std::string_view label, const Atalho& atalho, bool on) = 0;
};

// Out of the minimised state, visible and focused; each request's failure is ignored.
void bring_to_front(WindowSystem& windows, std::string_view label);

}  // namespace morvik::janela
