/*
 * Joins the pages to a window system. A page's message is parsed and sorted by its name: a service
 * call goes through the access table to call_service, a program command goes to the handler, and
 * either is answered through a Responder that posts the reply to the window system. Events travel
 * the other way, posted first and delivered per window when their turn comes. Alongside this the
 * App tracks each page's listeners, the closes handed to pages or already agreed to, and whether
 * an exit is under way. AnyThreadApp reaches the App under a mutex until the App's destructor
 * detaches it.
 */
#include "desktop/janela/app.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>

#include "core/base/log.hpp"
#include "core/base/pasta_guardada.hpp"
#include "desktop/janela/asset_scope.hpp"

namespace morvik::janela {
namespace {

using nlohmann::json;

// Attachments are capped far below this when they are made.
constexpr std::size_t kLimiteDeArquivoServido = std::size_t{1} << 30;

// Invalid UTF-8, which a file path may hold, is replaced instead of making `dump` throw as it does
// by default.
std::string json_text(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// A missing key, a value of another type and an empty string all come back empty, so callers
// cannot tell them apart.
std::string string_arg(const json& args, const char* key) {
  if (!args.is_object()) return {};
  const auto it = args.find(key);
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Only a JSON true counts: the number 1 or the text "true" reads as false.
bool bool_arg(const json& args, const char* key) {
  if (!args.is_object()) return false;
  const auto it = args.find(key);
  return it != args.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

// Shared by all copies of one Responder, so the first answer wins whichever copy gives it, and the
// destructor runs only when the last copy is gone. `system` is a bare pointer: the window system
// must outlive every responder kept for later.
struct Responder::State {
  WindowSystem* system = nullptr;
  std::function<void(PageReply)> reply;
  std::atomic<bool> answered{false};

  void deliver(PageReply answer) {
    // The exchange lets a single caller through even when two threads answer together, so `reply`
    // is moved out at most once.
    if (answered.exchange(true)) return;
    // The task owns the reply function and the answer, not the State, because the State may be
    // gone when it runs, as it is after a post from the destructor.
    system->post([reply = std::move(reply), answer = std::move(answer)] { reply(answer); });
  }

  ~State() {
    if (!answered.load()) deliver({false, "command ended without an answer"});
  }
};

// The result must be JSON text; an empty one is not, so it goes out as `null`.
void Responder::resolve(std::string result_json) const {
  state_->deliver({true, result_json.empty() ? std::string("null") : std::move(result_json)});
}
void Responder::reject(std::string error_text) const { state_->deliver({false, std::move(error_text)}); }
bool Responder::answered() const { return state_->answered.load(); }

// The name is written as a quoted and escaped JSON string, but the payload goes in as it stands
// and must already be JSON. The `&&` skips a page that has not defined the entry point yet. Event
// e with payload 1 gives `window.__morvikEvento&&window.__morvikEvento("e",1);void 0`.
std::string event_delivery_script(std::string_view event, std::string_view payload_json) {
  return fmt::format("window.{0}&&window.{0}({1},{2});void 0", kEventEntryPoint, json_text(std::string(event)),
                     payload_json.empty() ? std::string_view("null") : payload_json);
}

void AnyThreadApp::post(std::function<void()> task) {
  // Held across the call into the App, so `detach`, and with it the App's destructor, waits for a
  // post already begun.
  std::lock_guard lock(mutex_);
  if (app_ != nullptr) app_->post(std::move(task));
}

void AnyThreadApp::on_ui_thread(std::function<void(App&)> task) {
  std::lock_guard lock(mutex_);
  if (app_ == nullptr) return;
  // The App may be gone by the time the task's turn comes. It goes on the
  // UI thread, so once found it stays for the task, which runs unlocked.
  app_->post([self = shared_from_this(), task = std::move(task)] {
    App* app = nullptr;
    {
      // Held for the lookup only: the task may itself call `post` or `emit` here, which lock the
      // same non-recursive mutex.
      std::lock_guard held(self->mutex_);
      app = self->app_;
    }
    if (app != nullptr) task(*app);
  });
}

void AnyThreadApp::emit(std::string_view event, std::string payload_json) {
  std::lock_guard lock(mutex_);
  if (app_ != nullptr) app_->emit(event, std::move(payload_json));
}

void AnyThreadApp::detach() {
  std::lock_guard lock(mutex_);
  app_ = nullptr;
}

App::App(WindowSystem& system, AppConfig config)
    : system_(system),
      config_(std::move(config)),
      assets_(config_.assets),
      any_thread_(std::shared_ptr<AnyThreadApp>(new AnyThreadApp(*this))) {
  // Done in the body, once every member is built, so a callback from here on finds a complete App.
  system_.attach(*this);
}

// Members are destroyed after this body, so other threads lose their way to the App before
// anything they use is taken down.
App::~App() { any_thread_->detach(); }

void App::set_command_handler(CommandHandler handler) { command_handler_ = std::move(handler); }

void App::set_window_event_handler(std::function<void(App&, const std::string&, WindowEvent&)> handler) {
  window_event_handler_ = std::move(handler);
}

void App::set_run_event_handler(std::function<void(App&, RunEvent)> handler) {
  run_event_handler_ = std::move(handler);
}

void App::set_shortcut_handler(std::function<void(App&, const Atalho&, bool)> handler) {
  shortcut_handler_ = std::move(handler);
}

void App::on_shortcut(const Atalho& atalho, bool pressed) {
  if (shortcut_handler_) shortcut_handler_(*this, atalho, pressed);
}

void App::post(std::function<void()> task) { system_.post(std::move(task)); }

void App::emit(std::string_view event, std::string payload_json) {
  // The labels are read when the task runs, not at the call: a window created in between gets the
  // event, one destroyed in between does not.
  system_.post([this, event = std::string(event), payload = std::move(payload_json)] {
    for (const auto& label : system_.labels()) system_.deliver_event(label, event, payload);
  });
}

void App::emit_to(std::string_view label, std::string_view event, std::string payload_json) {
  system_.post([this, label = std::string(label), event = std::string(event), payload = std::move(payload_json)] {
    // Checked at delivery, since the window may have gone after the event was posted; the event is
    // then dropped.
    if (system_.has_window(label)) system_.deliver_event(label, event, payload);
  });
}

Resultado<void> App::close_confirmed(std::string_view label) {
  // Recorded before the close, so a report made from inside `close` already finds the label.
  confirmed_closes_.emplace_back(label);
  auto closed = system_.close(label);
  // A window that closed at once, or could not, reports nothing more.
  if (!closed || !system_.has_window(label)) (void)take_confirmed_close(label);
  return closed;
}

bool App::take_confirmed_close(std::string_view label) {
  const auto found = std::ranges::find(confirmed_closes_, label);
  if (found == confirmed_closes_.end()) return false;
  // Removes one entry, so one agreement covers one report.
  confirmed_closes_.erase(found);
  return true;
}

void App::hand_close_to_page(std::string_view label, std::string_view event, std::chrono::milliseconds bound) {
  // The number tells closes of the same window apart. If the page takes close 1 and close 2 is
  // handed over before the first timer fires, the map holds 2, and the timer carrying 1 does
  // nothing.
  const auto handed = ++closes_handed_;
  unreceived_closes_.insert_or_assign(std::string(label), handed);
  emit_to(label, event, "null");
  // Captures the any-thread part and not `this`, because the App may be gone when the time is up.
  system_.post_after(bound, [any = any_thread_, label = std::string(label), handed] {
    any->on_ui_thread([label, handed](App& app) {
      const auto found = app.unreceived_closes_.find(label);
      // Taken since, or a later close whose own bound runs.
      if (found == app.unreceived_closes_.end() || found->second != handed) return;
      app.unreceived_closes_.erase(found);
      app.end_frozen_page(label);
      // A window already gone needs nothing more.
      (void)app.close_confirmed(label);
    });
  });
}

void App::close_received(std::string_view label) { (void)take_unreceived_close(label); }

bool App::take_unreceived_close(std::string_view label) {
  const auto found = unreceived_closes_.find(label);
  if (found == unreceived_closes_.end()) return false;
  unreceived_closes_.erase(found);
  return true;
}

void App::end_frozen_page(const std::string& label) {
  log::warn("janela", "janela {}: a página não recebeu o pedido de fechar; fecha sem ela", label);
  // Left running, its process would spin on after the program ended.
  system_.end_page(label);
}

bool App::listens(std::string_view label, std::string_view event) const {
  const auto window = listeners_.find(label);
  if (window == listeners_.end()) return false;
  const auto found = window->second.find(event);
  // `unlisten` leaves a zero count behind, so an entry alone does not mean that someone listens.
  return found != window->second.end() && found->second > 0;
}

Resultado<void> App::create_window(WindowConfig config) { return system_.create_window(config); }

void App::run() {
  system_.run();
  // Raised after the loop has returned, whereas exit_requested comes while an exit can still be
  // postponed.
  if (run_event_handler_) run_event_handler_(*this, RunEvent::exit);
}

void App::exit() { request_exit(); }

void App::on_exit_signal() { request_exit(); }

void App::request_exit() {
  if (exiting_) return;
  // Set before the handler runs, so an `exit` called from inside it returns at once instead of
  // asking again. It stays set when the exit goes through; only a postponed exit clears it, which
  // lets a later `exit` ask the handler anew.
  exiting_ = true;
  exit_postponed_ = false;
  if (run_event_handler_) run_event_handler_(*this, RunEvent::exit_requested);
  if (exit_postponed_) {
    exiting_ = false;
    return;
  }
  system_.quit();
}

Responder App::make_responder(std::function<void(PageReply)> reply) {
  auto state = std::make_shared<Responder::State>();
  state->system = &system_;
  state->reply = std::move(reply);
  return Responder(std::move(state));
}

void App::on_message(PageMessage message) {
  Responder responder = make_responder(std::move(message.reply));
  // Parsing without exceptions turns bad JSON into a discarded value, which fails the object test
  // below just as a number or an array does.
  json call = json::parse(message.body, nullptr, false);
  if (!call.is_object() || !call.contains("cmd") || !call["cmd"].is_string()) {
    responder.reject("invalid bridge message");
    return;
  }
  const std::string name = call["cmd"].get<std::string>();
  json args = call.contains("args") ? call["args"] : json::object();
  const bool local = !config_.page_origin.empty() && message.page_uri.starts_with(config_.page_origin);

  // Settled before the handler is asked, so a program command whose name held a colon would never
  // reach it.
  if (is_service_call(name)) {
    if (auto allowed = config_.access.check(message.label, name, local); !allowed) {
      responder.reject(allowed.error().texto);
      return;
    }
    call_service(message.label, name, args, responder);
    return;
  }
  // The program's commands carry no grants of their own: any local page may
  // send them, and a page from anywhere else may send none.
  if (!local) {
    // With the origin flag false the check cannot succeed, so there is an error to read, worded as
    // for a refused service call.
    responder.reject(config_.access.check(message.label, name, false).error().texto);
    return;
  }
  Invocation invocation{name, std::move(args), message.label};
  // A handler that returns false must leave the responder unanswered, or the rejection below is
  // dropped as a second answer.
  if (!command_handler_ || !command_handler_(invocation, responder)) {
    responder.reject(fmt::format("Command {} not found", name));
  }
}

// Expects a name that holds the separator and has passed the access table. Window operations and
// dialogs act on the sender's own window, as `label` comes from the message and not from `args`.
void App::call_service(const std::string& label, const std::string& name, const json& args, Responder responder) {
  const auto separator = name.find(kServiceSeparator);
  const std::string service = name.substr(0, separator);
  const std::string operation = name.substr(separator + 1);
  // These two capture by reference and serve only answers given before this method returns; the
  // dialog callbacks copy the responder instead, as they may run later.
  const auto answer = [&](const json& value) { responder.resolve(json_text(value)); };
  const auto answer_result = [&](const Resultado<void>& result) {
    if (result) answer(nullptr);
    else responder.reject(result.error().texto);
  };

  if (service == "event") {
    const std::string event = string_arg(args, "event");
    if (event.empty()) return responder.reject("an event needs a name");
    if (operation == "listen") {
      // Counted, not flagged: after two listens and one unlisten the page still listens. The count
      // never drops below zero.
      ++listeners_[label][event];
      return answer(nullptr);
    }
    if (operation == "unlisten") {
      if (auto& count = listeners_[label][event]; count > 0) --count;
      return answer(nullptr);
    }
    const json payload = args.is_object() && args.contains("payload") ? args["payload"] : json();
    if (operation == "emit") {
      emit(event, json_text(payload));
      return answer(nullptr);
    }
    if (operation == "emit_to") {
      std::string target = string_arg(args, "target");
      // The target may be plain text or an object: "main" and {"label":"main"} name the same
      // window.
      if (target.empty() && args.is_object() && args.contains("target")) target = string_arg(args["target"], "label");
      emit_to(target, event, json_text(payload));
      return answer(nullptr);
    }
  } else if (service == "window" || service == "webview") {
    if (operation == "minimize") return answer_result(system_.minimize(label));
    if (operation == "toggle_maximize" || operation == "internal_toggle_maximize") {
      return answer_result(system_.toggle_maximize(label));
    }
    if (operation == "close") return answer_result(close_confirmed(label));
    if (operation == "start_dragging") return answer_result(system_.start_dragging(label));
    if (operation == "get_all_windows" || operation == "get_all_webviews") return answer(system_.labels());
    // The operations below need an existing window, even those whose answer is fixed.
    const auto state = system_.state(label);
    if (!state) return responder.reject("window not found");
    // Sizes and positions go out multiplied by the scale factor: a width of 640 at 1.5 is reported
    // as 960.
    const double scale = state->scale_factor;
    const json size = {{"width", state->width * scale}, {"height", state->height * scale}};
    const json position = {{"x", state->x * scale}, {"y", state->y * scale}};
    if (operation == "is_maximized") return answer(state->maximized);
    if (operation == "is_minimized") return answer(state->minimized);
    if (operation == "is_fullscreen") return answer(state->fullscreen);
    if (operation == "is_focused") return answer(state->focused);
    if (operation == "is_visible") return answer(state->visible);
    if (operation == "is_decorated") return answer(state->decorated);
    if (operation == "is_resizable") return answer(state->resizable);
    if (operation == "is_maximizable" || operation == "is_minimizable" || operation == "is_closable" ||
        operation == "is_enabled") {
      return answer(true);
    }
    if (operation == "is_always_on_top") return answer(false);
    if (operation == "title") return answer(state->title);
    if (operation == "scale_factor") return answer(scale);
    if (operation == "inner_size" || operation == "outer_size" || operation == "webview_size") return answer(size);
    if (operation == "inner_position" || operation == "outer_position" || operation == "webview_position") {
      return answer(position);
    }
  } else if (service == "app") {
    if (operation == "name") return answer(config_.info.name);
    if (operation == "version") return answer(config_.info.version);
    if (operation == "identifier") return answer(config_.info.identifier);
  } else if (service == "dialog") {
    if (operation == "open" || operation == "save") {
      FileDialogOptions options;
      options.title = string_arg(args, "title");
      options.directory = bool_arg(args, "directory");
      options.multiple = bool_arg(args, "multiple");
      options.save = operation == "save";
      options.default_path = string_arg(args, "defaultPath");
      // A save answers with one path even if the page sent `multiple`.
      const bool many = options.multiple && !options.save;
      system_.file_dialog(label, options, [responder, many](std::optional<std::vector<std::string>> chosen) {
        // An empty list is answered like a cancelled dialog, which also guarantees that `front`
        // below has an element.
        if (!chosen || chosen->empty()) return responder.resolve("null");
        responder.resolve(json_text(many ? json(*chosen) : json(chosen->front())));
      });
      return;
    }
    if (operation == "message") {
      const std::string kind = string_arg(args, "kind");
      // Any other kind, or none, counts as info.
      const MessageKind level = kind == "error"     ? MessageKind::error
                                : kind == "warning" ? MessageKind::warning
                                                    : MessageKind::info;
      system_.message_dialog(label, string_arg(args, "title"), string_arg(args, "message"), level,
                             [responder] { responder.resolve("null"); });
      return;
    }
  } else if (service == "notification") {
    if (operation == "is_permission_granted") return answer(true);
    if (operation == "request_permission" || operation == "permission_state" || operation == "check_permissions") {
      return answer("granted");
    }
    if (operation == "notify" || operation == "show") {
      return answer_result(system_.notify(string_arg(args, "title"), string_arg(args, "body")));
    }
  } else if (service == "opener") {
    if (operation == "open_url") {
      const std::string url = string_arg(args, "url");
      // A second gate: being granted opener:open_url opens nothing until a pattern of the same
      // label matches the address.
      if (auto allowed = config_.access.check_url(label, url); !allowed) return responder.reject(allowed.error().texto);
      return answer_result(system_.open_url(url));
    }
  }
  // Reached for an unknown service and for an unknown operation of a known one, even when the
  // access table grants the name.
  responder.reject(fmt::format("{} is not available", name));
}

void App::on_window_event(const std::string& label, WindowEvent& event) {
  if (event.kind == WindowEventKind::page_ended || event.kind == WindowEventKind::destroyed) {
    // The counts belong to the page that asked; left in place, they would make `listens` true for
    // a page that is gone.
    if (const auto found = listeners_.find(label); found != listeners_.end()) listeners_.erase(found);
    // Nothing of the page is left to say it has a close.
    (void)take_unreceived_close(label);
  }
  // Asked again before the page said it has the last close: it is frozen,
  // and this one goes on as confirmed.
  if (event.kind == WindowEventKind::close_requested && take_unreceived_close(label)) {
    end_frozen_page(label);
    // Added only when absent, since a spare entry would outlast this close and pass a later one
    // off as agreed to.
    if (std::ranges::find(confirmed_closes_, label) == confirmed_closes_.end()) confirmed_closes_.emplace_back(label);
  }
  // Runs after the bookkeeping above, so `listens` and `take_confirmed_close` already reflect this
  // event when the handler asks.
  if (window_event_handler_) window_event_handler_(*this, label, event);
  if (event.kind == WindowEventKind::resized) {
    emit_to(label, kResizedEvent, json_text({{"width", event.width}, {"height", event.height}}));
  }
  // Relies on the window system having dropped the window from `labels` before it reports it
  // destroyed.
  if (event.kind == WindowEventKind::destroyed && system_.labels().empty()) request_exit();
}

void App::on_drop(const std::string& label, DropEvent drop) {
  emit_to(label, kDragDropEvent,
          json_text({{"type", "drop"}, {"paths", drop.paths}, {"position", {{"x", drop.x}, {"y", drop.y}}}}));
}

AssetResponse App::on_app_request(std::string_view path) { return assets_.serve(path); }

AssetResponse App::on_asset_request(std::string_view path) {
  const auto answer = check_asset_scope(config_.asset_scope, asset_path_from_request(path));
  if (answer.verdict == ScopeVerdict::refused) return {403, "text/plain", "forbidden"};
  if (answer.verdict == ScopeVerdict::not_found) return {404, "text/plain", "not found"};
  // The scope holds what agents write: a FIFO there must not stop the window,
  // nor a device fill its memory.
  const auto folder = PastaGuardada::abrir(answer.canonical.parent_path());
  // Opens the path the scope check answered with, not the requested one, so the file read is the
  // one that was judged.
  auto bytes = folder ? folder->ler(answer.canonical.filename(), kLimiteDeArquivoServido)
                      : std::unexpected(folder.error());
  // A failed read and a read that yields nothing look the same to the page.
  if (!bytes || !*bytes) return {404, "text/plain", "not found"};
  AssetResponse response;
  // Needs the bytes, so it must come before they are moved into the body.
  response.content_type = content_type_for(answer.canonical.string(), **bytes);
  response.body = std::move(**bytes);
  return response;
}

}  // namespace morvik::janela
