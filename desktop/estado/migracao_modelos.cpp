/*
 * Turns short Claude model names into catalogue ids, in the stored global settings and in project
 * files. One resolver does the naming for both; around it, each migration compares or rewrites its
 * own storage and reports whether something changed. For a project, the file is read before and
 * after the rewrite, so that confirmed commands can be carried over when only the names differ.
 * The last function drives it all: global settings first, since the maestro's kind read from them
 * serves projects that name none.
 */
#include "desktop/estado/migracao_modelos.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include "core/workspace/comandos_do_projeto.hpp"
#include "core/workspace/projeto_json.hpp"
#include "core/workspace/projeto_json_update.hpp"

namespace morvik::estado {

std::optional<std::string> resolve_claude_alias(const std::optional<std::string>& modelo, const Catalogo& catalogo) {
  if (!modelo) return std::nullopt;
  constexpr std::array<std::string_view, 4> kAliases = {"opus", "sonnet", "haiku", "fable"};
  if (std::ranges::find(kAliases, *modelo) == kAliases.end()) return modelo;
  // The closing dash makes the name match as a whole part: "opus" looks for "claude-opus-", which
  // "claude-opus-4-7" has. The catalogue's order decides among several matches.
  const std::string prefix = "claude-" + *modelo + "-";
  for (const agents::ModeloConhecido& entry : catalogo) {
    if (entry.id.starts_with(prefix)) return entry.id;
  }
  return modelo;
}

std::vector<TipoTarefa> resolve_task_type_models(const std::vector<TipoTarefa>& tipos, const Catalogo& catalogo) {
  std::vector<TipoTarefa> resolved = tipos;
  for (TipoTarefa& tipo : resolved) {
    if (tipo.agente == AgentKind::claude) tipo.modelo = resolve_claude_alias(tipo.modelo, catalogo);
  }
  return resolved;
}

bool migrate_global_maestro_models(store::Store& store, const Catalogo& catalogo) {
  const std::vector<TipoTarefa> tipos = read_global_task_types(store);
  const MaestroAgente agente = read_global_maestro_agent(store);
  const std::vector<TipoTarefa> new_tipos = resolve_task_type_models(tipos, catalogo);
  MaestroAgente new_agente = agente;
  if (agente.agente == AgentKind::claude) new_agente.modelo = resolve_claude_alias(agente.modelo, catalogo);
  // Compared as whole values, so settings already resolved cause no write.
  if (new_tipos == tipos && new_agente == agente) return false;
  return save_global_maestro_config(store, new_agente, new_tipos).has_value();
}

Resultado<bool> migrate_project_maestro_model(const std::filesystem::path& folder, const Catalogo& catalogo,
                                              AgentKind global_maestro) {
  // Only the names it resolves are rewritten: the file may hold types and
  // values the reader leaves out, which a rewrite from the read settings
  // would lose.
  return workspace::resolve_project_models(folder, global_maestro, [&](AgentKind agente, const std::string& modelo) {
    // The resolver returns a value whenever it is given one, so the dereference has something to
    // read.
    return agente == AgentKind::claude ? *resolve_claude_alias(modelo, catalogo) : modelo;
  });
}

Resultado<bool> migrate_project_keeping_answers(AppState& st, const std::filesystem::path& folder,
                                                const Catalogo& catalogo, AgentKind global_maestro) {
  // Read ahead of the rewrite, because afterwards the file no longer shows the names the user's
  // answers were given for.
  const auto before = workspace::load_project_json(folder);
  auto migrated = migrate_project_maestro_model(folder, catalogo, global_maestro);
  if (!migrated || !*migrated || !before) return migrated;
  const auto after = workspace::load_project_json(folder);
  if (!after) return migrated;
  // What the rewrite alone makes of the file as it was read: anything else
  // changed in between is someone else's, and keeps its question.
  workspace::ProjectConfig expected = *before;
  expected.tipos = resolve_task_type_models(before->tipos, catalogo);
  // The same choice of maestro as in the rewrite: with no `maestro` in the file and a Claude
  // global one, `maestroModelo` "opus" is expected as its full id; with a codex one it is expected
  // unchanged.
  if (before->maestro.value_or(global_maestro) == AgentKind::claude) {
    expected.maestroModelo = resolve_claude_alias(before->maestroModelo, catalogo);
  }
  const workspace::ComandosDoProjeto now = workspace::comandos_do_projeto(*after);
  // A mismatch returns before the store is touched, so nothing is confirmed on the user's behalf.
  if (workspace::comandos_do_projeto(expected) != now) return migrated;
  auto store = st.store.lock();
  const auto allowed = workspace::comandos_confirmados(*store, folder);
  if (!allowed) return std::unexpected(allowed.error());
  const auto kept = workspace::respostas_mantidas(workspace::comandos_do_projeto(*before), now, *allowed);
  if (auto confirmed = workspace::confirmar_comandos(*store, folder, kept); !confirmed) {
    return std::unexpected(confirmed.error());
  }
  return migrated;
}

void migrate_maestro_models_to_live_catalogue(AppState& st) {
  const auto catalogo = agents::live_models_for(AgentKind::claude);
  if (!catalogo || catalogo->empty()) return;
  // The lock is a temporary that lasts until the end of the statement, so the next line can take
  // it again. Holding it in a variable here would block that line forever.
  migrate_global_maestro_models(*st.store.lock(), *catalogo);
  const AgentKind global = read_global_maestro_agent(*st.store.lock()).agente;
  std::vector<std::filesystem::path> folders;
  {
    // The paths are copied out because the rewriting below runs without the workspace lock, when
    // tabs may come and go.
    auto ws = st.workspace.lock();
    for (const OpenProject& project : ws->tabs) folders.push_back(project.path);
  }
  for (const auto& folder : folders) {
    if (auto migrated = migrate_project_keeping_answers(st, folder, *catalogo, global); !migrated) {
      fmt::print(stderr, "catalogo-vivo: migração do projeto {} falhou: {}\n", folder.string(), migrated.error().texto);
    }
  }
}

}  // namespace morvik::estado
