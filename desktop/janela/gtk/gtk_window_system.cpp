#include "desktop/janela/gtk/gtk_window_system.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <libnotify/notify.h>
#include <webkit2/webkit2.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "core/base/log.hpp"
#include "core/plataforma/abrir.hpp"
#include "desktop/janela/app.hpp"
#include "desktop/janela/gtk/area_de_transferencia.hpp"
#include "desktop/janela/gtk/atalho_global.hpp"
#include "desktop/janela/page_bridge.hpp"
#include "desktop/janela/placement.hpp"
#include "desktop/janela/sni/status_notifier.hpp"

namespace morvik::janela {
namespace {

constexpr const char* kAppScheme = "morvik";
constexpr const char* kAssetScheme = "morvik-asset";

// Without a render node Mesa draws WebGL on the processor, where the terminal
// widget's own renderer, which the page falls back to, is faster (10 MB of
// output reached the page in about 0.7 of the time under Xvfb).
bool gpu_render_node_present() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    if (entry.path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

// The default list reaches every window made from now on, the sharing window
// too. The image stands in for a file of its size that did not load; beside
// one that did, it would only repeat it.
void set_default_icons(const RgbaImage& image, const std::vector<std::filesystem::path>& files) {
  GList* icons = nullptr;
  bool image_size_loaded = false;
  for (const auto& file : files) {
    GdkPixbuf* icon = gdk_pixbuf_new_from_file(file.c_str(), nullptr);
    if (icon == nullptr) continue;
    image_size_loaded |= gdk_pixbuf_get_width(icon) == image.width && gdk_pixbuf_get_height(icon) == image.height;
    icons = g_list_append(icons, icon);
  }
  const bool whole = image.width > 0 && image.height > 0 &&
                     image.pixels.size() ==
                         static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4;
  if (whole && !image_size_loaded) {
    GBytes* bytes = g_bytes_new(image.pixels.data(), image.pixels.size());
    icons = g_list_prepend(icons, gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, image.width,
                                                            image.height, image.width * 4));
    g_bytes_unref(bytes);
  }
  gtk_window_set_default_icon_list(icons);
  g_list_free_full(icons, g_object_unref);
}

std::unexpected<Erro> window_missing(std::string_view label) {
  return falha(fmt::format("window not found: {}", label));
}

class GtkWindowSystem;

struct GObjectUnref {
  void operator()(void* object) const { g_object_unref(object); }
};

struct NativeWindow {
  GtkWindowSystem* owner = nullptr;
  std::string label;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  int width = 0;
  int height = 0;
  bool minimized = false;
  bool fullscreen = false;
  bool drop_pending = false;
  double drop_x = 0;
  double drop_y = 0;
  // The files of the drag the view fetched them for while they were moved
  // over it, held with a reference so that no later drag takes its address.
  std::unique_ptr<GdkDragContext, GObjectUnref> dragged;
  std::vector<std::string> dragged_paths;
  std::uint64_t page = 0;        // counts the loads started in the view
  std::vector<Atalho> captured;  // shortcuts taken from the window's keys
  std::optional<Atalho> held;    // the captured shortcut whose key is down
};

// The web view's process gives back what it can spare (caches, freed heap
// pages) once its own memory passes about 200 MB, and harder past 1 GB. Its
// defaults (a limit of the machine's memory, up to 3 GB) start that only past
// 1 GB. Its own pages freed while panes print come
// back this way: 20 printing panes took it from 300 to 200 MB at once. It
// looks at its memory every 30 s, as by default: each look reads its whole
// memory map on the page's thread, 100 ms with 20 terminals open.
using PressureSettings = std::unique_ptr<WebKitMemoryPressureSettings, decltype(&webkit_memory_pressure_settings_free)>;
PressureSettings web_process_memory() {
  PressureSettings settings(webkit_memory_pressure_settings_new(), &webkit_memory_pressure_settings_free);
  webkit_memory_pressure_settings_set_memory_limit(settings.get(), 2048);  // MB
  webkit_memory_pressure_settings_set_conservative_threshold(settings.get(), 0.1);
  webkit_memory_pressure_settings_set_strict_threshold(settings.get(), 0.5);
  return settings;
}

// While the page is busy its script engine collects only the objects made
// since its last collection and leaves the rest for a lull; with panes
// printing there is none, and whatever outlived one such collection stayed:
// the heap went from 25 to 78 MB in 5 minutes of 20 printing panes, its live
// part about 22 MB. Collecting the whole heap each time keeps it there, a
// pause of 6-12 ms every 2 s or so against 3-5 ms. The engine reads this as
// the web view's process starts, from the environment it inherits (the panes'
// programs inherit it too); a value the user set stays.
void collect_whole_script_heap() { setenv("JSC_useGenerationalGC", "0", 0); }

class GtkWindowSystem final : public WindowSystem {
 public:
  explicit GtkWindowSystem(const GtkWindowSystemOptions& options) : options_(options) {
    notify_init(options_.application_name.c_str());
    const auto data = options_.data_folder.string();
    const auto cache = options_.cache_folder.string();
    WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    context_ = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data_manager,
                                               "memory-pressure-settings", web_process_memory().get(), nullptr));
    g_object_unref(data_manager);
    // Each window holds one page of ours and never goes back to another: a
    // browser's caches (pages kept for going back, decoded resources) would
    // only hold memory.
    webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme(context_, kAppScheme, &GtkWindowSystem::on_app_scheme, this, nullptr);
    webkit_web_context_register_uri_scheme(context_, kAssetScheme, &GtkWindowSystem::on_asset_scheme, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
    for (const char* scheme : {kAppScheme, kAssetScheme}) {
      webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
      webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
    }
    if (options_.automation) {
      webkit_web_context_set_automation_allowed(context_, TRUE);
      g_signal_connect(context_, "automation-started", G_CALLBACK(&GtkWindowSystem::on_automation_started), this);
    }
    set_default_icons(options_.icon, options_.icon_files);
  }

  ~GtkWindowSystem() override {
    trays_.clear();
    // Each removal frees its timer's task.
    for (const guint source : timers_) g_source_remove(source);
    host_ = nullptr;  // the layer above is gone; windows closing now report to nobody
    while (!windows_.empty()) gtk_widget_destroy(GTK_WIDGET(windows_.begin()->second->window));
    g_object_unref(context_);
    notify_uninit();
  }

  void attach(WindowSystemHost& host) override {
    ui_.check("attach");
    host_ = &host;
  }

  Resultado<void> create_window(const WindowConfig& config) override {
    ui_.check("create_window");
    if (windows_.contains(config.label)) return falha(fmt::format("a window labelled {} already exists", config.label));
    auto native = std::make_unique<NativeWindow>();
    native->owner = this;
    native->label = config.label;

    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    WebKitUserScript* bridge = webkit_user_script_new(page_bridge_script().data(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, bridge);
    webkit_user_script_unref(bridge);
    const auto signal = fmt::format("script-message-with-reply-received::{}", kMessageHandlerName);
    g_signal_connect(manager, signal.c_str(), G_CALLBACK(&GtkWindowSystem::on_script_message), native.get());
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, kMessageHandlerName, nullptr);

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    // Without a graphics card, compositing runs GL on the processor: every
    // frame redraws the whole window through it. Painting only what changed
    // into a shared image shows a key's echo sooner beside 20 printing panes
    // and keeps about 100 MB less in the web view's process.
    const bool gpu = gpu_render_node_present();
    webkit_settings_set_enable_webgl(settings, gpu ? TRUE : FALSE);
    if (!gpu) webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    native->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                                manager, "settings", settings, "is-controlled-by-automation",
                                                options_.automation ? TRUE : FALSE, nullptr));
    g_object_unref(settings);
    g_object_unref(manager);
    g_signal_connect(native->view, "permission-request", G_CALLBACK(&GtkWindowSystem::on_permission_request), nullptr);
    g_signal_connect(native->view, "load-changed", G_CALLBACK(&GtkWindowSystem::on_load_changed), native.get());
    g_signal_connect(native->view, "web-process-terminated", G_CALLBACK(&GtkWindowSystem::on_web_process_terminated),
                     native.get());
    if (config.file_drop) {
      g_signal_connect(native->view, "drag-drop", G_CALLBACK(&GtkWindowSystem::on_drag_drop), native.get());
      g_signal_connect(native->view, "drag-data-received", G_CALLBACK(&GtkWindowSystem::on_drag_data), native.get());
    }

    native->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(native->window, config.title.c_str());
    gtk_window_set_resizable(native->window, config.resizable ? TRUE : FALSE);
    if (!config.decorations) {
      // An empty client-side title bar: no native frame or buttons, while
      // the resize edges and the shadow stay.
      GtkWidget* bar = gtk_event_box_new();
      gtk_widget_set_size_request(bar, -1, 0);
      gtk_window_set_titlebar(native->window, bar);
    }
    const Rect placed = place_window(config.width, config.height, config.center, work_area());
    gtk_window_set_default_size(native->window, placed.width, placed.height);
    if (config.center) gtk_window_move(native->window, placed.x, placed.y);
    gtk_container_add(GTK_CONTAINER(native->window), GTK_WIDGET(native->view));

    g_signal_connect(native->window, "delete-event", G_CALLBACK(&GtkWindowSystem::on_delete), native.get());
    g_signal_connect(native->window, "destroy", G_CALLBACK(&GtkWindowSystem::on_destroy), native.get());
    g_signal_connect(native->window, "notify::is-active", G_CALLBACK(&GtkWindowSystem::on_active), native.get());
    g_signal_connect(native->window, "configure-event", G_CALLBACK(&GtkWindowSystem::on_configure), native.get());
    g_signal_connect(native->window, "window-state-event", G_CALLBACK(&GtkWindowSystem::on_window_state), native.get());
    // The window's own handler hands keys on to the focused web view, so
    // these run first and can keep a captured shortcut from the page.
    g_signal_connect(native->window, "key-press-event", G_CALLBACK(&GtkWindowSystem::on_key), native.get());
    g_signal_connect(native->window, "key-release-event", G_CALLBACK(&GtkWindowSystem::on_key), native.get());

    NativeWindow* raw = native.get();
    windows_.emplace(config.label, std::move(native));
    webkit_web_view_load_uri(raw->view, app_address(config.url).c_str());
    gtk_widget_show_all(GTK_WIDGET(raw->view));
    if (config.visible) {
      gtk_widget_show(GTK_WIDGET(raw->window));
      if (config.focus) gtk_window_present(raw->window);
    }
    return {};
  }

  bool has_window(std::string_view label) const override {
    ui_.check("has_window");
    return windows_.contains(label);
  }

  std::vector<std::string> labels() const override {
    ui_.check("labels");
    std::vector<std::string> out;
    for (const auto& [label, native] : windows_) out.push_back(label);
    return out;
  }

  Resultado<void> load(std::string_view label, std::string_view url) override {
    ui_.check("load");
    auto* native = find(label);
    if (native == nullptr) return window_missing(label);
    webkit_web_view_load_uri(native->view, app_address(url).c_str());
    return {};
  }

  Resultado<void> show(std::string_view label) override {
    ui_.check("show");
    return with(label, [](NativeWindow& w) { gtk_widget_show(GTK_WIDGET(w.window)); });
  }
  Resultado<void> hide(std::string_view label) override {
    ui_.check("hide");
    return with(label, [](NativeWindow& w) { gtk_widget_hide(GTK_WIDGET(w.window)); });
  }
  Resultado<void> minimize(std::string_view label) override {
    ui_.check("minimize");
    return with(label, [](NativeWindow& w) { gtk_window_iconify(w.window); });
  }
  Resultado<void> unminimize(std::string_view label) override {
    ui_.check("unminimize");
    return with(label, [](NativeWindow& w) { gtk_window_deiconify(w.window); });
  }
  Resultado<void> toggle_maximize(std::string_view label) override {
    ui_.check("toggle_maximize");
    return with(label, [](NativeWindow& w) {
      if (gtk_window_is_maximized(w.window)) gtk_window_unmaximize(w.window);
      else gtk_window_maximize(w.window);
    });
  }
  Resultado<void> focus(std::string_view label) override {
    ui_.check("focus");
    return with(label, [](NativeWindow& w) { gtk_window_present_with_time(w.window, GDK_CURRENT_TIME); });
  }
  Resultado<void> start_dragging(std::string_view label) override {
    ui_.check("start_dragging");
    return with(label, [](NativeWindow& w) {
      GdkDevice* pointer =
          gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(w.window))));
      int x = 0, y = 0;
      gdk_device_get_position(pointer, nullptr, &x, &y);
      gtk_window_begin_move_drag(w.window, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
    });
  }
  Resultado<void> close(std::string_view label) override {
    ui_.check("close");
    return with(label, [](NativeWindow& w) { gtk_window_close(w.window); });
  }
  Resultado<void> destroy(std::string_view label) override {
    ui_.check("destroy");
    return with(label, [](NativeWindow& w) { gtk_widget_destroy(GTK_WIDGET(w.window)); });
  }

  void end_page(std::string_view label) override {
    ui_.check("end_page");
    if (auto* native = find(label)) webkit_web_view_terminate_web_process(native->view);
  }

  std::optional<WindowState> state(std::string_view label) const override {
    ui_.check("state");
    const auto it = windows_.find(label);
    if (it == windows_.end()) return std::nullopt;
    const NativeWindow& w = *it->second;
    WindowState state;
    state.visible = gtk_widget_get_visible(GTK_WIDGET(w.window));
    state.focused = gtk_window_is_active(w.window);
    state.maximized = gtk_window_is_maximized(w.window);
    state.minimized = w.minimized;
    state.fullscreen = w.fullscreen;
    state.decorated = gtk_window_get_titlebar(w.window) == nullptr && gtk_window_get_decorated(w.window);
    state.resizable = gtk_window_get_resizable(w.window);
    state.scale_factor = gtk_widget_get_scale_factor(GTK_WIDGET(w.window));
    gtk_window_get_position(w.window, &state.x, &state.y);
    gtk_window_get_size(w.window, &state.width, &state.height);
    state.title = gtk_window_get_title(w.window) ? gtk_window_get_title(w.window) : "";
    return state;
  }

  void evaluate_script(std::string_view label, std::string script) override {
    ui_.check("evaluate_script");
    auto* native = find(label);
    if (native == nullptr) return;
    webkit_web_view_evaluate_javascript(native->view, script.data(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  }

  // One function body for every event, its name and payload as arguments:
  // a script of its own per event cost the page's process about 0.8 KB that
  // it never gave back, 300 MB an hour with 20 panes printing.
  void deliver_event(std::string_view label, std::string_view event, std::string_view payload_json) override {
    ui_.check("deliver_event");
    auto* native = find(label);
    if (native == nullptr) return;
    const std::string name(event);
    const std::string payload(payload_json.empty() ? std::string_view("null") : payload_json);
    if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr) ||
        !g_utf8_validate(payload.data(), static_cast<gssize>(payload.size()), nullptr)) {
      return WindowSystem::deliver_event(label, event, payload_json);
    }
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert_value(&arguments, "nome", g_variant_new_string(name.c_str()));
    g_variant_dict_insert_value(&arguments, "dados", g_variant_new_string(payload.c_str()));
    static const std::string body = fmt::format("window.{0}&&window.{0}(nome,JSON.parse(dados))", kEventEntryPoint);
    // The engine only borrows the arguments: a floating one given away would never be freed.
    GVariant* held = g_variant_ref_sink(g_variant_dict_end(&arguments));
    webkit_web_view_call_async_javascript_function(native->view, body.data(), static_cast<gssize>(body.size()), held,
                                                   nullptr, nullptr, nullptr, &GtkWindowSystem::on_event_delivered,
                                                   nullptr);
    g_variant_unref(held);
  }

  static gboolean on_exit_signal(gpointer self) {
    auto* system = static_cast<GtkWindowSystem*>(self);
    if (system->host_ != nullptr) system->host_->on_exit_signal();
    return G_SOURCE_CONTINUE;
  }

  void post(std::function<void()> task) override {
    std::lock_guard lock(queue_mutex_);
    queue_.push_back(std::move(task));
    if (drain_scheduled_) return;
    drain_scheduled_ = true;
    g_idle_add_full(G_PRIORITY_DEFAULT, &GtkWindowSystem::drain, this, nullptr);
  }

  void post_after(std::chrono::milliseconds delay, std::function<void()> task) override {
    ui_.check("post_after");
    auto* timer = new Timer{this, 0, std::move(task)};
    const auto ms = static_cast<guint>(std::clamp<std::chrono::milliseconds::rep>(delay.count(), 0, G_MAXUINT));
    timer->source = g_timeout_add_full(G_PRIORITY_DEFAULT, ms, &GtkWindowSystem::on_timer, timer,
                                       [](gpointer data) { delete static_cast<Timer*>(data); });
    timers_.insert(timer->source);
  }

  void run() override {
    ui_.check("run");
    // Left to their default, these signals would end the process on the spot,
    // without the exit's saving of the panes and ending of the terminals.
    const guint term = g_unix_signal_add(SIGTERM, &GtkWindowSystem::on_exit_signal, this);
    const guint interrupt = g_unix_signal_add(SIGINT, &GtkWindowSystem::on_exit_signal, this);
    gtk_main();
    g_source_remove(term);
    g_source_remove(interrupt);
  }
  void quit() override {
    ui_.check("quit");
    if (gtk_main_level() > 0) gtk_main_quit();
  }

  void file_dialog(std::string_view label, const FileDialogOptions& options,
                   std::function<void(std::optional<std::vector<std::string>>)> done) override {
    auto* native = find(label);
    const GtkFileChooserAction action = options.save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                        : options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                            : GTK_FILE_CHOOSER_ACTION_OPEN;
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new(options.title.c_str(), native ? native->window : nullptr, action, nullptr, nullptr);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), options.multiple && !options.save);
    if (!options.default_path.empty()) {
      gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), options.default_path.c_str());
    }
    auto* pending = new std::function<void(std::optional<std::vector<std::string>>)>(std::move(done));
    g_signal_connect(chooser, "response", G_CALLBACK(&GtkWindowSystem::on_file_dialog_response), pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  }

  void message_dialog(std::string_view label, std::string_view title, std::string_view message, MessageKind kind,
                      std::function<void()> done) override {
    auto* native = find(label);
    const GtkMessageType type = kind == MessageKind::error     ? GTK_MESSAGE_ERROR
                                : kind == MessageKind::warning ? GTK_MESSAGE_WARNING
                                                               : GTK_MESSAGE_INFO;
    GtkWidget* dialog = gtk_message_dialog_new(native ? native->window : nullptr, GTK_DIALOG_MODAL, type,
                                               GTK_BUTTONS_OK, "%s", std::string(message).c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), std::string(title).c_str());
    auto* pending = new std::function<void()>(std::move(done));
    g_signal_connect(dialog, "response", G_CALLBACK(&GtkWindowSystem::on_message_dialog_response), pending);
    gtk_widget_show(dialog);
  }

  Resultado<void> open_url(std::string_view url) override {
    ui_.check("open_url");
    // Not waited for: the handler may take its time, and this is the UI thread.
    return plataforma::start_handler(std::string(url));
  }

  Resultado<void> notify(std::string_view title, std::string_view body) override {
    ui_.check("notify");
    NotifyNotification* note = notify_notification_new(std::string(title).c_str(),
                                                       body.empty() ? nullptr : std::string(body).c_str(), nullptr);
    GError* error = nullptr;
    const bool shown = notify_notification_show(note, &error);
    g_object_unref(note);
    if (!shown) {
      auto failure = falha(error ? error->message : "notification failed");
      if (error) g_error_free(error);
      return failure;
    }
    return {};
  }

  anexos::ClipboardContent read_clipboard() override {
    ui_.check("read_clipboard");
    return read_gtk_clipboard();
  }
  Resultado<void> start_global_shortcuts() override {
    ui_.check("start_global_shortcuts");
    return start_keybinder();
  }
  Resultado<void> bind_global_shortcut(const Atalho& atalho) override {
    ui_.check("bind_global_shortcut");
    return global_shortcuts_.bind(atalho, [this, atalho] {
      if (host_ != nullptr) host_->on_shortcut(atalho, true);
    });
  }
  Resultado<void> tray_create(const TrayIcon& icon, TrayHandlers handlers) override {
    ui_.check("tray_create");
    if (trays_.contains(icon.id)) return falha(fmt::format("a tray icon {} already exists", icon.id));
    // The icon that went with the desktop's tray is forgotten before anyone hears of it.
    handlers.lost = [this, id = icon.id, lost = std::move(handlers.lost)] {
      forget_tray(id);
      lost();
    };
    auto made = StatusNotifierIcon::create(icon, std::move(handlers));
    if (!made) return std::unexpected(made.error());
    trays_.emplace(icon.id, std::move(*made));
    std::lock_guard lock(tray_ids_mutex_);
    tray_ids_.insert(icon.id);
    return {};
  }

  bool tray_exists(std::string_view id) const override {
    std::lock_guard lock(tray_ids_mutex_);
    return tray_ids_.contains(id);
  }

  void tray_remove(std::string_view id) override {
    ui_.check("tray_remove");
    forget_tray(id);
  }

  Resultado<void> tray_set_menu(std::string_view id, const std::vector<TrayMenuItem>& menu) override {
    ui_.check("tray_set_menu");
    const auto it = trays_.find(id);
    if (it == trays_.end()) return falha(fmt::format("tray icon not found: {}", id));
    it->second->set_menu(menu);
    return {};
  }

  Resultado<void> capture_shortcut(std::string_view label, const Atalho& atalho, bool on) override {
    ui_.check("capture_shortcut");
    return with(label, [&](NativeWindow& w) {
      std::erase(w.captured, atalho);
      if (on) w.captured.push_back(atalho);
      else if (w.held == atalho) w.held.reset();
    });
  }

  Resultado<void> tray_set_tooltip(std::string_view id, std::string_view tooltip) override {
    ui_.check("tray_set_tooltip");
    const auto it = trays_.find(id);
    if (it == trays_.end()) return falha(fmt::format("tray icon not found: {}", id));
    it->second->set_tooltip(tooltip);
    return {};
  }

 private:
  void forget_tray(std::string_view id) {
    {
      std::lock_guard lock(tray_ids_mutex_);
      if (const auto it = tray_ids_.find(id); it != tray_ids_.end()) tray_ids_.erase(it);
    }
    if (const auto it = trays_.find(id); it != trays_.end()) trays_.erase(it);
  }

  NativeWindow* find(std::string_view label) const {
    const auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second.get();
  }

  template <typename Action>
  Resultado<void> with(std::string_view label, Action action) {
    auto* native = find(label);
    if (native == nullptr) return window_missing(label);
    action(*native);
    return {};
  }

  std::string app_address(std::string_view url) const {
    return options_.page_origin + std::string(url.starts_with('/') ? url.substr(1) : url);
  }

  static Rect work_area() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return {};
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
    if (monitor == nullptr) return {};
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    return {area.x, area.y, area.width, area.height};
  }

  void report(const std::string& label, WindowEvent& event) {
    if (host_ != nullptr) host_->on_window_event(label, event);
  }

  static gboolean drain(gpointer self_pointer) {
    auto* self = static_cast<GtkWindowSystem*>(self_pointer);
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard lock(self->queue_mutex_);
      batch.swap(self->queue_);
      self->drain_scheduled_ = false;
    }
    for (auto& task : batch) task();
    return G_SOURCE_REMOVE;
  }

  struct Timer {
    GtkWindowSystem* owner;
    guint source;
    std::function<void()> task;
  };

  static gboolean on_timer(gpointer timer_pointer) {
    auto* timer = static_cast<Timer*>(timer_pointer);
    timer->owner->timers_.erase(timer->source);
    timer->task();
    return G_SOURCE_REMOVE;
  }

  static void finish(WebKitURISchemeRequest* request, AssetResponse response, const char* allowed_origin = nullptr) {
    auto* body = new std::string(std::move(response.body));
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* answer =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(answer, static_cast<guint>(response.status), nullptr);
    webkit_uri_scheme_response_set_content_type(answer, response.content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Cache-Control", "no-cache");
    if (allowed_origin != nullptr) soup_message_headers_append(headers, "Access-Control-Allow-Origin", allowed_origin);
    webkit_uri_scheme_response_set_http_headers(answer, headers);
    webkit_uri_scheme_request_finish_with_response(request, answer);
    g_object_unref(answer);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }

  static void on_app_scheme(WebKitURISchemeRequest* request, gpointer self_pointer) {
    auto* self = static_cast<GtkWindowSystem*>(self_pointer);
    finish(request, self->host_->on_app_request(webkit_uri_scheme_request_get_path(request)));
  }

  // Without a callback the engine runs nothing. What the page's handler
  // answered, or threw, is of no interest here.
  static void on_event_delivered(GObject* view, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (value != nullptr) g_object_unref(value);
    if (error != nullptr) g_error_free(error);
  }

  static void on_asset_scheme(WebKitURISchemeRequest* request, gpointer self_pointer) {
    auto* self = static_cast<GtkWindowSystem*>(self_pointer);
    // Local files are read by the application's own pages only.
    const std::string& origin = self->options_.page_origin;
    finish(request, self->host_->on_asset_request(webkit_uri_scheme_request_get_path(request)),
           origin.substr(0, origin.size() - (origin.ends_with('/') ? 1 : 0)).c_str());
  }

  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer native_pointer) {
    auto* native = static_cast<NativeWindow*>(native_pointer);
    GtkWindowSystem* self = native->owner;
    PageMessage message;
    message.label = native->label;
    const gchar* uri = webkit_web_view_get_uri(native->view);
    message.page_uri = uri ? uri : "";
    gchar* body = jsc_value_to_json(value, 0);
    message.body = body ? body : "";
    g_free(body);
    auto held = std::shared_ptr<WebKitScriptMessageReply>(webkit_script_message_reply_ref(reply),
                                                          &webkit_script_message_reply_unref);
    // The engine turns an answer back into the page's value only from the
    // JavaScript context it gave the message in: a value made in a context
    // of our own corrupted its heap as the answer was sent.
    auto context = std::shared_ptr<JSCContext>(JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))),
                                               [](JSCContext* held_context) { g_object_unref(held_context); });
    // An answer for a page that has since been left or reloaded goes nowhere:
    // returning a value into it crashed the engine.
    message.reply = [self, held, context, label = native->label, page = native->page](PageReply answer) {
      self->ui_.check("reply");
      const auto window = self->windows_.find(label);
      if (window == self->windows_.end() || window->second->page != page) return;
      if (!answer.ok) return webkit_script_message_reply_return_error_message(held.get(), answer.text.c_str());
      JSCValue* result = jsc_value_new_from_json(context.get(), answer.text.c_str());
      if (result == nullptr) {
        return webkit_script_message_reply_return_error_message(held.get(), "the result is not valid JSON");
      }
      webkit_script_message_reply_return_value(held.get(), result);
      g_object_unref(result);
    };
    self->host_->on_message(std::move(message));
    return TRUE;
  }

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer native_pointer) {
    if (event != WEBKIT_LOAD_STARTED) return;
    auto* native = static_cast<NativeWindow*>(native_pointer);
    ++native->page;
    report_page_ended(*native);
  }

  // The view stays, blank: nothing of the page is left to answer.
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer native_pointer) {
    auto* native = static_cast<NativeWindow*>(native_pointer);
    const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "caiu"
                      : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "passou do limite de memória"
                                                                           : "foi encerrado";
    log::warn("janela", "janela {}: o processo da página {}", native->label, why);
    report_page_ended(*native);
  }

  static void report_page_ended(NativeWindow& native) {
    WindowEvent event{WindowEventKind::page_ended};
    native.owner->report(native.label, event);
  }

  static gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
    if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) webkit_permission_request_allow(request);
    else webkit_permission_request_deny(request);
    return TRUE;
  }

  // The view fetches a drag's files while they move over it, or only once
  // they are dropped; only the files of a drag that ended in a drop on the
  // view are a drop.
  static gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint,
                               gpointer native_pointer) {
    auto* native = static_cast<NativeWindow*>(native_pointer);
    const double scale = gtk_widget_get_scale_factor(widget);
    native->drop_x = x * scale;
    native->drop_y = y * scale;
    if (native->dragged.get() == context) {
      native->dragged.reset();
      report_drop(*native, std::exchange(native->dragged_paths, {}));
    } else {
      native->drop_pending = true;
    }
    return FALSE;
  }

  static void on_drag_data(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint,
                           gpointer native_pointer) {
    auto* native = static_cast<NativeWindow*>(native_pointer);
    gchar** uris = gtk_selection_data_get_uris(data);
    if (uris == nullptr) return;
    std::vector<std::string> paths;
    for (gchar** uri = uris; *uri != nullptr; ++uri) {
      if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
        paths.emplace_back(path);
        g_free(path);
      }
    }
    g_strfreev(uris);
    if (std::exchange(native->drop_pending, false)) {
      report_drop(*native, std::move(paths));
      return;
    }
    native->dragged.reset(GDK_DRAG_CONTEXT(g_object_ref(context)));
    native->dragged_paths = std::move(paths);
  }

  static void report_drop(NativeWindow& native, std::vector<std::string> paths) {
    if (paths.empty() || !native.owner->host_) return;
    native.owner->host_->on_drop(native.label, DropEvent{std::move(paths), native.drop_x, native.drop_y});
  }

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer native_pointer) {
    auto* native = static_cast<NativeWindow*>(native_pointer);
    WindowEvent event{WindowEventKind::close_requested};
    native->owner->report(native->label, event);
    return event.keep_open ? TRUE : FALSE;
  }

  static void on_destroy(GtkWidget*, gpointer native_pointer) {
    auto* native = static_cast<NativeWindow*>(native_pointer);
    GtkWindowSystem* self = native->owner;
    const std::string label = native->label;
    auto node = self->windows_.extract(label);
    WindowEvent event{WindowEventKind::destroyed};
    self->report(label, event);
  }

  // A press of a captured shortcut, its repeats while held, and the release
  // of its key whatever modifiers are still down then.
  static gboolean on_key(GtkWidget*, GdkEventKey* key, gpointer native_pointer) {
    auto* native = static_cast<NativeWindow*>(native_pointer);
    const unsigned tecla = gdk_keyval_to_lower(key->keyval);
    if (key->type == GDK_KEY_RELEASE) {
      if (!native->held || native->held->tecla != tecla) return FALSE;
      const Atalho released = *std::exchange(native->held, std::nullopt);
      native->owner->host_->on_shortcut(released, false);
      return TRUE;
    }
    const unsigned modificadores = ((key->state & GDK_CONTROL_MASK) ? Atalho::ctrl : 0u) |
                                   ((key->state & GDK_SHIFT_MASK) ? Atalho::shift : 0u) |
                                   ((key->state & GDK_MOD1_MASK) ? Atalho::alt : 0u);
    const Atalho pressed{modificadores, tecla};
    if (std::ranges::find(native->captured, pressed) == native->captured.end()) return FALSE;
    native->held = pressed;
    native->owner->host_->on_shortcut(pressed, true);
    return TRUE;
  }

  static void on_active(GObject*, GParamSpec*, gpointer native_pointer) {
    auto* native = static_cast<NativeWindow*>(native_pointer);
    WindowEvent event{WindowEventKind::focus_changed};
    event.focused = gtk_window_is_active(native->window);
    native->owner->report(native->label, event);
  }

  static gboolean on_configure(GtkWidget*, GdkEvent*, gpointer native_pointer) {
    auto* native = static_cast<NativeWindow*>(native_pointer);
    int width = 0, height = 0;
    gtk_window_get_size(native->window, &width, &height);
    if (width != native->width || height != native->height) {
      native->width = width;
      native->height = height;
      WindowEvent event{WindowEventKind::resized};
      event.width = width;
      event.height = height;
      native->owner->report(native->label, event);
    }
    return FALSE;
  }

  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer native_pointer) {
    auto* native = static_cast<NativeWindow*>(native_pointer);
    const bool minimized = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    native->fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    if (minimized != native->minimized) {
      native->minimized = minimized;
      WindowEvent changed{WindowEventKind::minimized_changed};
      changed.minimized = minimized;
      native->owner->report(native->label, changed);
    }
    return FALSE;
  }

  static void on_file_dialog_response(GtkNativeDialog* dialog, gint response, gpointer pending_pointer) {
    std::unique_ptr<std::function<void(std::optional<std::vector<std::string>>)>> pending(
        static_cast<std::function<void(std::optional<std::vector<std::string>>)>*>(pending_pointer));
    std::optional<std::vector<std::string>> chosen;
    if (response == GTK_RESPONSE_ACCEPT) {
      chosen.emplace();
      GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
      for (GSList* item = files; item != nullptr; item = item->next) {
        chosen->emplace_back(static_cast<const char*>(item->data));
        g_free(item->data);
      }
      g_slist_free(files);
    }
    g_object_unref(dialog);
    (*pending)(std::move(chosen));
  }

  static void on_message_dialog_response(GtkDialog* dialog, gint, gpointer pending_pointer) {
    std::unique_ptr<std::function<void()>> pending(static_cast<std::function<void()>*>(pending_pointer));
    gtk_widget_destroy(GTK_WIDGET(dialog));
    (*pending)();
  }

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self_pointer) {
    auto* self = static_cast<GtkWindowSystem*>(self_pointer);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, self->options_.application_name.c_str());
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(&GtkWindowSystem::on_automation_view), self);
  }

  static WebKitWebView* on_automation_view(WebKitAutomationSession*, gpointer self_pointer) {
    auto* self = static_cast<GtkWindowSystem*>(self_pointer);
    auto* native = self->find(self->options_.automation_label);
    return native ? native->view : nullptr;
  }

  UiThreadGuard ui_;
  GtkWindowSystemOptions options_;
  WindowSystemHost* host_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  std::map<std::string, std::unique_ptr<NativeWindow>, std::less<>> windows_;
  std::map<std::string, std::unique_ptr<StatusNotifierIcon>, std::less<>> trays_;
  mutable std::mutex tray_ids_mutex_;
  std::set<std::string, std::less<>> tray_ids_;  // the icons of `trays_`, for any thread
  std::mutex queue_mutex_;
  std::deque<std::function<void()>> queue_;
  bool drain_scheduled_ = false;
  std::set<guint> timers_;              // the sources of `post_after` not yet run
  KeybinderBindings global_shortcuts_;  // let go before the rest, as they call into this
};

}  // namespace

Resultado<std::unique_ptr<WindowSystem>> make_gtk_window_system(const GtkWindowSystemOptions& options) {
  if (!gtk_init_check(nullptr, nullptr)) return falha("cannot open the display");
  collect_whole_script_heap();
  return std::unique_ptr<WindowSystem>(new GtkWindowSystem(options));
}

}  // namespace morvik::janela
