/*
 * Starts the desktop program and stays in its event loop until it ends. The single-instance guard
 * comes first, so a second launch hands over its arguments and leaves before a context or window
 * is built. The context, window system, App and command frame follow in that order, each needing
 * the one before, and the handlers are in place before the window is created. Later launches
 * arrive on the guard's thread and reach the App only through a slot protected by a mutex.
 */
#include "desktop/app/app_run.hpp"

#include <fmt/format.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include "core/base/idioma.hpp"
#include "core/base/log.hpp"
#include "core/plataforma/caminho_do_login.hpp"
#include "core/plataforma/icone.hpp"
#include "core/plataforma/pastas.hpp"
#include "desktop/app/app_context.hpp"
#include "desktop/app/atalhos.hpp"
#include "desktop/app/comandos.hpp"
#include "desktop/app/instancia.hpp"
#include "desktop/app/registro_de_comandos.hpp"
#include "desktop/comandos/comandos.hpp"
#include "desktop/janela/single_instance.hpp"

namespace morvik::app {
namespace {

constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;
constexpr int kStartFailed = 101;
constexpr std::size_t kTaskThreads = 8;
constexpr std::size_t kBlockingThreads = 4;

int start_failed(std::string_view detail) {
  // The detail is a view that need not end in a zero byte, so its length is passed along.
  std::fprintf(stderr, "%s: %.*s\n", "erro ao iniciar o Morvik", static_cast<int>(detail.size()), detail.data());
  return kStartFailed;
}

// The running App, for the single-instance guard's thread: a later launch
// that arrives before the window exists has nothing to bring forward.
struct AppSlot {
  // Held while a launch is posted as well as while the pointer is set or cleared, so the App
  // cannot go away in the middle of a post.
  std::mutex mutex;
  janela::App* app = nullptr;
};

// Shared by the two threads without a lock: the starter reads the result only after joining the
// builder.
struct ContextJob {
  janela::EmbeddedAssetRecord assets;
  std::optional<AppContext> result;
};

void* context_thread_main(void* job_pointer) {
  auto* job = static_cast<ContextJob*>(job_pointer);
  // An exception must not leave a thread's start function, as that would end the process. An empty
  // result reports the failure instead.
  try {
    job->result = build_app_context(job->assets);
  } catch (...) {
    job->result.reset();
  }
  return nullptr;
}

// Builds the generated context on a named thread with an 8 MiB stack and
// waits for it; exits the process the way a failed start must.
AppContext generate_context(janela::EmbeddedAssetRecord assets) {
  // The job can live on this stack because the thread is joined before the function returns.
  ContextJob job{assets, std::nullopt};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextStackBytes);
  pthread_t thread;
  const int created = pthread_create(&thread, &attributes, &context_thread_main, &job);
  pthread_attr_destroy(&attributes);
  if (created != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack\n");
    std::exit(kStartFailed);
  }
  // Linux allows 15 characters in a thread name; this one has 14. The handle stays valid until the
  // join, even if the thread has already finished.
  pthread_setname_np(thread, "gerar-contexto");
  pthread_join(thread, nullptr);
  if (!job.result) {
    std::fprintf(stderr, "the generated context panicked during creation\n");
    std::exit(kStartFailed);
  }
  return std::move(*job.result);
}

// Empty when the folder cannot be read, for instance because it was deleted or its path does not
// fit the buffer.
std::string current_folder() {
  char buffer[4096];
  return ::getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

}  // namespace

// Lists only the sizes actually present beside the installation, so the result may be empty. The
// `error_code` overload makes a file that cannot be examined count as absent instead of throwing.
std::vector<std::filesystem::path> installed_icon_files() {
  std::vector<std::filesystem::path> files;
  const auto executable = plataforma::running_executable();
  if (!executable) return files;
  for (const int size : plataforma::kApplicationIconSizes) {
    auto file = plataforma::application_icon_file(*executable, size);
    std::error_code error;
    if (std::filesystem::is_regular_file(file, error)) files.push_back(std::move(file));
  }
  return files;
}

bool automation_requested() {
  const char* value = std::getenv("MORVIK_WEBDRIVER");
  // Only the exact value "1" turns it on; "true" or "0" does not.
  return value != nullptr && std::strcmp(value, "1") == 0;
}

// A run driven from outside has its records on standard error, so a check
// that fails or hangs has the program's own account beside its own.
void log_to_standard_error() {
  log::set_sink([](log::Level level, std::string_view target, std::string_view message) {
    // Indexed by the numeric value of the level, so the names must keep the order of `log::Level`.
    // The line is put together first and written in one call, which keeps records from different
    // threads from mixing.
    constexpr std::string_view kLevels[] = {"erro", "aviso", "info", "depuração"};
    const auto line = fmt::format("{} {}: {}\n", kLevels[static_cast<std::size_t>(level)], target, message);
    (void)std::fwrite(line.data(), 1, line.size(), stderr);
  });
}

int app_run(const std::vector<std::string>& args, const WindowSystemFactory& make_windows, AppHooks hooks) {
  const auto data_folder = plataforma::pasta_de_dados();
  const auto guard_folder = janela::single_instance_folder();
  if (!data_folder || !guard_folder) {
    return start_failed(tr("pasta de dados do app desconhecida", "app data folder unknown"));
  }

  auto slot = std::make_shared<AppSlot>();
  // The callback owns a share of the slot, so the slot lasts as long as the callback. It does no
  // window work itself but posts it to the App; a launch that finds no App is dropped.
  auto guard =
      janela::SingleInstance::acquire(*guard_folder, {args, current_folder()}, [slot](janela::SecondLaunch launch) {
        std::lock_guard lock(slot->mutex);
        if (slot->app == nullptr) return;
        janela::App* app = slot->app;
        app->post([app, launch = std::move(launch)] { on_second_instance(*app, launch); });
      });
  if (!guard) return start_failed(guard.error().texto);
  if (std::holds_alternative<janela::SingleInstance::HandedOver>(*guard)) return 0;

  AppContext context = generate_context(janela::embedded_ui_assets());
  const bool automation = automation_requested();
  if (automation) log_to_standard_error();
  // Reads the context while it is still whole; it is moved away when the App is built.
  auto windows = make_windows({context.identity, *data_folder / "webview", automation, kMainWindow, context.window_icon,
                               installed_icon_files(), context.page_origin});
  if (!windows) return start_failed(windows.error().texto);
  // The login shell's answer is asked for now, in the background, so the
  // first pane or agent look-up already finds what the user's terminal would.
  (void)plataforma::login_shell_path();

  // Copied out now because the next line gives the context away, and the window is created only
  // after the handlers are set.
  const janela::WindowConfig main_window = context.main_window;
  janela::App app(**windows, app_config_from(std::move(context)));
  // The guard passes into the App's managed state, so the instance stays claimed after this
  // function's own result has been emptied.
  app.managed().manage(
      std::make_shared<InstanciaDoApp>(args, std::move(std::get<janela::SingleInstance::Primary>(*guard).guard)));
  // The handlers keep a reference to `hooks`, which is a parameter and so outlives the App
  // declared in this function.
  app.set_window_event_handler([&hooks](janela::App& running, const std::string& label, janela::WindowEvent& event) {
    handle_window_event(running, hooks, label, event);
  });
  app.set_run_event_handler(
      [&hooks](janela::App& running, janela::RunEvent event) { run_event_handler(running, hooks, event); });
  app.set_shortcut_handler(&shortcut_handler);
  // Declared after the App, so its pools finish their tasks before the App goes.
  comandos::Comandos frame(app, kTaskThreads, kBlockingThreads);
  // Registered before the window exists, so the page's first call already finds its command.
  registrar_comandos(frame);
  app.set_command_handler(command_handler(app, frame, automation));
  if (auto created = app.create_window(main_window); !created) return start_failed(created.error().texto);

  int exit_code = 0;
  // Set-up is queued here and runs from the event loop. On failure it records the exit code and
  // asks the loop to end, so `run` returns and the normal clean-up follows.
  app.post([&] {
    if (auto ready = hooks.app_setup(app); !ready) {
      std::fprintf(stderr, "%s\n", ready.error().texto.c_str());
      exit_code = kStartFailed;
      app.exit();
    }
  });
  {
    // Later launches can reach the App from here on, when the window exists and set-up has been
    // queued.
    std::lock_guard lock(slot->mutex);
    slot->app = &app;
  }
  app.run();
  {
    // Waits for a launch being posted at this moment, then cuts off later ones before the App is
    // destroyed.
    std::lock_guard lock(slot->mutex);
    slot->app = nullptr;
  }
  return exit_code;
}

}  // namespace morvik::app
