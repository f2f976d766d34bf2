#include "desktop/app/setup.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>

#include "core/agents/catalogo.hpp"
#include "core/base/erro_texto.hpp"
#include "core/base/idioma.hpp"
#include "core/base/log.hpp"
#include "core/plataforma/lancamento.hpp"
#include "core/plataforma/pastas.hpp"
#include "core/pty/tela.hpp"
#include "desktop/anexos/atalho_print.hpp"
#include "desktop/app/atualizacao_app.hpp"
#include "desktop/app/terminal_events.hpp"
#include "desktop/app/window_events.hpp"
#include "desktop/atualizacao/checagem.hpp"
#include "desktop/bandeja/medidor.hpp"
#include "desktop/dados/migracao.hpp"
#include "desktop/dados/shims.hpp"
#include "desktop/ditado/atalho.hpp"
#include "desktop/ditado/comandos_ditado.hpp"
#include "desktop/estado/migracao_modelos.hpp"
#include "desktop/estado/programas_retidos.hpp"
#include "desktop/estado/projetos.hpp"
#include "desktop/limites/comandos_limites.hpp"
#include "desktop/missoes/missoes.hpp"
#include "desktop/paineis/ui.hpp"
#include "desktop/paineis/vigia.hpp"

namespace morvik::app {
namespace {

Resultado<void> create_folder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return falha(erro_do_sistema(error));
  return {};
}

Resultado<void> step_default_shell(SetupContext&) {
  (void)plataforma::default_shell();
  return {};
}

Resultado<void> step_migrar_dados_antigos(SetupContext&) {
  if (auto roaming = plataforma::roaming_app_data_dir()) dados::migrar_dados_antigos(*roaming);
  return {};
}

Resultado<void> step_pasta_de_dados(SetupContext& ctx) {
  auto data = plataforma::pasta_de_dados();
  if (!data) return falha(tr("pasta de dados do app desconhecida", "app data folder unknown"));
  ctx.data = std::move(*data);
  return {};
}

Resultado<void> step_criar_pasta_de_dados(SetupContext& ctx) { return create_folder(ctx.data); }

Resultado<void> step_agent_events_log(SetupContext& ctx) {
  ctx.events_log = ctx.data / "agent-events.log";
  return {};
}

Resultado<void> step_criar_sessions(SetupContext& ctx) {
  ctx.sessions_dir = ctx.data / "sessions";
  return create_folder(ctx.sessions_dir);
}

Resultado<void> step_running_executable(SetupContext& ctx) {
  auto exe = plataforma::running_executable();
  if (!exe) return falha(erro_do_sistema(ENOENT));
  ctx.exe = std::move(*exe);
  return {};
}

Resultado<void> step_write_cli_shims(SetupContext& ctx) {
  if (auto bin = dados::write_cli_shims(ctx.data, ctx.exe)) {
    ctx.bin_dir = std::move(*bin);
  } else {
    log::warn("app_lib", "atalho morvik não gravado: {}", bin.error().texto);
    ctx.bin_dir = ctx.data / "bin";
  }
  return {};
}

Resultado<void> step_load_live_catalogue(SetupContext& ctx) {
  if (auto lidos = agents::ler_modelos_lidos(ctx.data / "modelos.json")) agents::load_live_catalogue(*lidos);
  return {};
}

Resultado<void> step_open_store(SetupContext& ctx) {
  auto store = store::open_store(ctx.data / "morvik.db");
  if (!store) return std::unexpected(store.error());
  ctx.store.emplace(std::move(*store));
  return {};
}

Resultado<void> step_load_settings(SetupContext& ctx) {
  ctx.settings = estado::load_settings(*ctx.store);
  set_global_language(ctx.settings.idiomaResolvido == Idioma::en);
  return {};
}

Resultado<void> step_restore_projects(SetupContext& ctx) {
  ctx.workspace = estado::restore_projects(*ctx.store);
  return {};
}

Resultado<void> step_load_missions(SetupContext& ctx) {
  ctx.open_missions = missoes::load_missions(*ctx.store);
  return {};
}

Resultado<void> step_build_app_state(SetupContext& ctx) {
  estado::AppStateParts parts{
      .pty_events = pty_event_forwarder(ctx.app),
      .scrollback_capacity = 262'144,
      .sequencer_writer = sequencer_writer(ctx.app),
      .sequencer_unread = sequencer_unread(ctx.app),
      .workspace = std::move(ctx.workspace),
      .exe_path = ctx.exe,
      .events_log = ctx.events_log,
      .bin_dir = ctx.bin_dir,
      .sessions_dir = ctx.sessions_dir,
      .open_missions = std::move(ctx.open_missions),
      .models_file = ctx.data / "modelos.json",
      .processes_file = ctx.data / "processos.json",
      .usage_db = ctx.data / "morvik.db",
      .usage_sources = usage::caminhos_dados_agentes(),
  };
  ctx.state = std::make_shared<estado::AppState>(std::move(*ctx.store), std::move(parts));
  ctx.store.reset();
  // Before any step that may run git: a mission resumed below already holds
  // its repository's programs by what the user answered.
  if (auto answers = estado::buscar_respostas_dos_programas(ctx.data / "morvik.db"); !answers) {
    return std::unexpected(answers.error());
  }
  return {};
}

// The mission workers come with the state they work on; the exit stops them.
Resultado<void> step_manage_app_state(SetupContext& ctx) {
  ctx.app.managed().manage(ctx.state);
  ctx.app.managed().manage(std::make_shared<missoes::MissionWorkers>());
  return {};
}

Resultado<void> step_manage_ditado_state(SetupContext& ctx) {
  ctx.app.managed().manage(ditado::criar_estado_ditado(ctx.app));
  return {};
}

Resultado<void> step_manage_limites_state(SetupContext& ctx) {
  auto lim = limites::criar_estado_limites(ctx.data / "morvik.db", ctx.data / "sonda-limites");
  auto saidas = limites::saidas_do_app(ctx.app);
  janela::App& app = ctx.app;
  saidas.bandeja_ativa = [&app] { return bandeja::bandeja_medidor_ativa(app); };
  saidas.atualizar_bandeja = [&app](const std::vector<usage::LimiteProvedor>& lista) {
    bandeja::atualizar_bandeja(app, lista);
  };
  lim->set_saidas(std::move(saidas));
  ctx.app.managed().manage(std::move(lim));
  return {};
}

Resultado<void> step_lancar_atualizador_limites(SetupContext& ctx) {
  limites::lancar_atualizador_limites(ctx.app);
  return {};
}

// Before the agent watch, whose mission pass takes over what this queues.
Resultado<void> step_restore_mission_panes(SetupContext& ctx) {
  missoes::restore_mission_panes(missoes::app_mission_handle(ctx.app), *ctx.state);
  return {};
}

// Alt+Shift+P is taken across the desktop for the process's life; the
// dictation shortcut is captured only while the main window has the focus,
// so a window that starts focused needs it now, whether or not the desktop
// let the first one be taken.
Resultado<void> step_register_screenshot_shortcut(SetupContext& ctx) {
  anexos::register_screenshot_shortcut(ctx.app, *ctx.state);
  const auto main = ctx.app.windows().state(kMainWindow);
  ditado::atalho_ditado(ctx.app, main && main->focused);
  return {};
}

// The watch lives as long as the application's managed objects; it stops
// by itself once the state is gone.
Resultado<void> step_spawn_agent_watch_thread(SetupContext& ctx) {
  auto missions = [handle = missoes::app_mission_handle(ctx.app)](estado::AppState& st) {
    missoes::watch_plans_tick(st, handle);
    missoes::watch_missions_tick(st, missoes::mission_callbacks(handle));
  };
  auto watch = std::make_shared<paineis::AgentWatch>(ctx.state, std::make_shared<paineis::AppUi>(ctx.app),
                                                     ctx.events_log, &pty::texto_da_tela, std::move(missions));
  ctx.app.managed().manage(std::move(watch));
  return {};
}

// Stored short Claude model names follow a changed live catalogue.
void migrar_modelos_do_maestro(janela::App& app) {
  if (auto st = app.managed().get<estado::AppState>()) estado::migrate_maestro_models_to_live_catalogue(*st);
}

// The thread lives as long as the application's managed objects; the exit
// stops it and cancels the probe it is running.
Resultado<void> step_spawn_catalogue_thread(SetupContext& ctx) {
  const std::filesystem::path pasta_sonda = ctx.data / "sonda-modelos";
  janela::App& app = ctx.app;
  agents::CatalogoConfig config{
      .arquivo = ctx.data / "modelos.json",
      .sondar =
          [pasta_sonda, estado = std::weak_ptr(ctx.state)](AgentKind agente, const std::atomic<bool>& parar) {
            const auto st = estado.lock();
            if (!st) return std::vector<agents::ModeloConhecido>{};
            return agents::sondar_modelos(agente, pasta_sonda, *st->catalogue_probe, st->opencode_starts, parar);
          },
      .ao_mudar =
          [&app] {
            migrar_modelos_do_maestro(app);
            app.emit(kCatalogoAtualizado, std::string("null"));
          },
  };
  ctx.app.managed().manage(std::make_shared<agents::CatalogoThread>(std::move(config)));
  return {};
}

// The update service is always there for the commands; only a build with an
// update endpoint checks for releases. The check's thread lives as long as the
// application's managed objects and announces through the handle that
// outlives the App.
Resultado<void> step_lancar_checagem_atualizacao(SetupContext& ctx) {
  auto servico = criar_servico_atualizacao(ctx.app, ctx.exe);
  ctx.app.managed().manage(servico);
  if (servico->atualizador() == nullptr) return {};
  auto anunciar = [any = ctx.app.any_thread()](const atualizacao::StatusAtualizacao& status) {
    any->emit(atualizacao::kEventoAtualizacao, atualizacao::update_status_to_json(status));
  };
  ctx.app.managed().manage(std::make_shared<atualizacao::ChecagemAtualizacao>(std::move(servico), std::move(anunciar)));
  return {};
}

Resultado<void> step_na_bandeja(SetupContext& ctx) {
  const auto args = plataforma::own_arguments();
  ctx.na_bandeja = args.size() > 1 && std::find(args.begin() + 1, args.end(), "--na-bandeja") != args.end();
  return {};
}

// The icon follows the entry once the event loop runs; the main window stays
// hidden behind it for a start from the entry.
Resultado<void> step_aplicar_medidor_na_partida(SetupContext& ctx) {
  const bool registrada = bandeja::medidor_ligado(plataforma::autostart_status(*ctx.state->autostart));
  bandeja::aplicar_medidor_na_partida(ctx.app, registrada, ctx.na_bandeja);
  return {};
}

// A one-shot the exit waits for, as the limits' own one-shots.
Resultado<void> step_iniciar_medidor(SetupContext& ctx) {
  janela::App& app = ctx.app;
  if (auto lim = app.managed().get<limites::LimitesState>())
    lim->iniciar_avulsa([&app] { bandeja::iniciar_medidor(app); });
  return {};
}

constexpr std::array<SetupStep, 26> kSteps{{
    {"default_shell", &step_default_shell},
    {"migrar_dados_antigos", &step_migrar_dados_antigos},
    {"pasta_de_dados", &step_pasta_de_dados},
    {"criar_pasta_de_dados", &step_criar_pasta_de_dados},
    {"agent_events_log", &step_agent_events_log},
    {"criar_sessions", &step_criar_sessions},
    {"running_executable", &step_running_executable},
    {"write_cli_shims", &step_write_cli_shims},
    {"load_live_catalogue", &step_load_live_catalogue},
    {"open_store", &step_open_store},
    {"load_settings", &step_load_settings},
    {"restore_projects", &step_restore_projects},
    {"load_missions", &step_load_missions},
    {"build_app_state", &step_build_app_state},
    {"manage_app_state", &step_manage_app_state},
    {"manage_ditado_state", &step_manage_ditado_state},
    {"manage_limites_state", &step_manage_limites_state},
    {"lancar_atualizador_limites", &step_lancar_atualizador_limites},
    {"restore_mission_panes", &step_restore_mission_panes},
    {"register_screenshot_shortcut", &step_register_screenshot_shortcut},
    {"spawn_agent_watch_thread", &step_spawn_agent_watch_thread},
    {"spawn_catalogue_thread", &step_spawn_catalogue_thread},
    {"lancar_checagem_atualizacao", &step_lancar_checagem_atualizacao},
    {"na_bandeja", &step_na_bandeja},
    {"aplicar_medidor_na_partida", &step_aplicar_medidor_na_partida},
    {"iniciar_medidor", &step_iniciar_medidor},
}};

}  // namespace

std::span<const SetupStep> setup_steps() { return kSteps; }

Resultado<void> app_setup(janela::App& app, const std::function<void(std::string_view)>& trace) {
  SetupContext ctx{.app = app};
  for (const auto& step : kSteps) {
    if (trace) trace(step.nome);
    if (auto done = step.run(ctx); !done) return done;
  }
  return {};
}

}  // namespace morvik::app
