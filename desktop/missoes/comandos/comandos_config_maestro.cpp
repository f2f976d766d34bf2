/*
 * Reads and saves the maestro's preferences in two layers, the store for the global one and the
 * project's file for the other, and registers the page's commands for them. On success each
 * command answers through maestro_config_ler, so a save is followed by a fresh read, which also
 * resolves short model names in the project's file. The store's lock is taken in short scopes and
 * released before that closing read, which takes it again. Saving a project also records what the
 * user chose as confirmed, so that choice isn't asked about later.
 */
#include "desktop/missoes/comandos/comandos_config_maestro.hpp"

#include <fmt/format.h>

#include <cstdio>

#include "core/agents/catalogo.hpp"
#include "core/base/idioma.hpp"
#include "core/maestro/task_types.hpp"
#include "core/workspace/agent_kind.hpp"
#include "core/workspace/comandos_do_projeto.hpp"
#include "core/workspace/projeto_json.hpp"
#include "core/workspace/projeto_json_update.hpp"
#include "desktop/estado/migracao_modelos.hpp"

namespace morvik::missoes {
namespace {

using comandos::arg;
using comandos::estado;
using estado::AppState;

// Claude's live list when the catalogue has a non-empty one: only then do
// short names have full ids to become.
std::optional<estado::Catalogo> live_claude_models() {
  auto live = agents::live_models_for(AgentKind::claude);
  if (!live || live->empty()) return std::nullopt;
  return live;
}

void migrate_project(AppState& st, const std::filesystem::path& folder) {
  const auto catalogo = live_claude_models();
  if (!catalogo) return;
  // The guard is a temporary that ends with this statement, so the store is not held while the
  // project is migrated. The global agent is passed along because a project file may name no
  // maestro of its own.
  const AgentKind global = estado::read_global_maestro_agent(*st.store.lock()).agente;
  if (auto migrated = estado::migrate_project_keeping_answers(st, folder, *catalogo, global); !migrated) {
    fmt::print(stderr, "maestro_config: migração do projeto {} falhou: {}\n", folder.string(), migrated.error().texto);
  }
}

}  // namespace

Resultado<MaestroConfigView> maestro_config_ler(AppState& st, std::optional<std::int64_t> project) {
  MaestroConfigView view;
  if (project) {
    auto folder = estado::pasta_do_projeto_aberto(st, *project);
    if (!folder) return std::unexpected(folder.error());
    // Runs before the file is read below, so the view shows the full ids rather than the short
    // names they replaced.
    migrate_project(st, *folder);
    view.projeto = estado::read_project_maestro_config(*folder);
    // A file that does not load leaves maestro_projeto and problemas_projeto empty; the view is
    // still answered.
    if (auto config = workspace::load_project_json(*folder)) {
      view.maestro_projeto = config->maestro;
      view.problemas_projeto = std::move(config->problemas_do_maestro);
    }
  }
  view.catalogo_lido_em = agents::catalogo_lido_em(st.models_file);
  {
    // One lock covers both reads, so the agent and the types belong to the same saved state.
    auto store = st.store.lock();
    view.global = {.agente = estado::read_global_maestro_agent(*store),
                   .tipos = estado::read_global_task_types(*store)};
  }
  for (const AgentKind kind : workspace::kAgentKinds) {
    const std::string name(agent_kind_name(kind));
    // Both maps get an entry for each kind, so a name found in catalogo is also found in
    // aceita_esforco.
    view.catalogo[name] = agents::models_for(kind);
    view.aceita_esforco[name] = kind != AgentKind::opencode;
  }
  return view;
}

Resultado<MaestroConfigView> maestro_config_salvar_global(AppState& st, const maestro::MaestroAgente& agente,
                                                          const std::vector<maestro::TipoTarefa>& tipos,
                                                          std::optional<std::int64_t> project) {
  // The save comes before the project is looked up: with a project that is not open, the answer is
  // an error but the global values stay saved.
  if (auto saved = estado::save_global_maestro_config(*st.store.lock(), agente, tipos); !saved) {
    return std::unexpected(saved.error());
  }
  return maestro_config_ler(st, project);
}

Resultado<MaestroConfigView> maestro_config_salvar_projeto(AppState& st, std::int64_t project,
                                                           const maestro::ConfigProjeto& projeto) {
  auto folder = estado::pasta_do_projeto_aberto(st, project);
  if (!folder) return std::unexpected(folder.error());
  // Validation comes before the write, so a repeated name, for example, is refused with the file
  // untouched. The validated list, not the one received, is what gets saved and confirmed.
  auto tipos = estado::validate_task_types(projeto.tipos);
  if (!tipos) return std::unexpected(tipos.error());
  // Must be read before the save overwrites the file: comparing it with the state afterwards is
  // what separates the user's choice from what the file already held.
  const auto before = workspace::load_project_json(*folder);
  if (auto saved =
          workspace::save_project_maestro(*folder, *tipos, estado::trim_to_option(projeto.modelo), projeto.esforco);
      !saved) {
    return std::unexpected(saved.error());
  }
  // What the user saved here is the user's own choice, not the repository's:
  // the task types whole, and the maestro's model and effort beside what the
  // file itself chooses for its agents.
  workspace::DigestosDosComandos own{
      .tipos = workspace::digestos_dos_comandos({.tipos = workspace::agentes_dos_tipos(*tipos)}).tipos};
  // Without both states there is nothing to compare, so own.agentes stays unset and only the task
  // types are confirmed.
  if (const auto after = workspace::load_project_json(*folder); before && after) {
    auto store = st.store.lock();
    const auto allowed = workspace::comandos_confirmados(*store, *folder);
    if (!allowed) return std::unexpected(allowed.error());
    own.agentes = workspace::agentes_salvos_pelo_usuario(*before, *after, *allowed);
  }
  if (auto allowed = workspace::confirmar_comandos(*st.store.lock(), *folder, own); !allowed) {
    return std::unexpected(allowed.error());
  }
  return maestro_config_ler(st, project);
}

Resultado<MaestroConfigView> maestro_config_restaurar(AppState& st, std::optional<std::int64_t> project) {
  {
    // The guard spans the read, the save and the migration, so no other holder of the lock sees
    // the types half restored. The block ends it before maestro_config_ler locks again.
    auto store = st.store.lock();
    const auto catalogo = live_claude_models();
    const maestro::MaestroAgente agente = estado::read_global_maestro_agent(*store);
    if (auto saved = estado::save_global_maestro_config(*store, agente, maestro::default_task_types()); !saved) {
      return std::unexpected(saved.error());
    }
    // The built-in types carry short names such as opus, so they are resolved right after being
    // saved.
    if (catalogo) estado::migrate_global_maestro_models(*store, *catalogo);
  }
  return maestro_config_ler(st, project);
}

void registrar_comandos_de_config_maestro(comandos::Comandos& comandos) {
  using OptionalId = std::optional<std::int64_t>;
  // The binders after each handler supply its parameters by position, the state first. An absent
  // or null projectId becomes an empty optional, which reads the global layer alone.
  comandos.add(
      "maestro_config_ler", [](AppState& st, OptionalId project) { return maestro_config_ler(st, project); },
      estado<AppState>(), arg<OptionalId>("projectId"));
  comandos.add(
      "maestro_config_salvar_global",
      [](AppState& st, maestro::MaestroAgente agente, std::vector<maestro::TipoTarefa> tipos, OptionalId project) {
        return maestro_config_salvar_global(st, agente, tipos, project);
      },
      estado<AppState>(), arg<maestro::MaestroAgente>("agente"), arg<std::vector<maestro::TipoTarefa>>("tipos"),
      arg<OptionalId>("projectId"));
  comandos.add(
      "maestro_config_salvar_projeto",
      [](AppState& st, std::int64_t project, maestro::ConfigProjeto projeto) {
        return maestro_config_salvar_projeto(st, project, projeto);
      },
      estado<AppState>(), arg<std::int64_t>("projectId"), arg<maestro::ConfigProjeto>("projeto"));
  comandos.add(
      "maestro_config_restaurar",
      [](AppState& st, OptionalId project) { return maestro_config_restaurar(st, project); }, estado<AppState>(),
      arg<OptionalId>("projectId"));
}

}  // namespace morvik::missoes
