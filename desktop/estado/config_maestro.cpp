/*
 * Reads, validates and saves the maestro's global settings and combines them with a project's own.
 * Every read falls back to defaults instead of failing, while validation and saving report their
 * errors. Saved and stored types go through the same validate_task_types, so a list that could not
 * be saved is not accepted when read either. choose_maestro_model takes the global agent and the
 * project's settings and decides which of the two supplies the model and which the effort.
 */
#include "desktop/estado/config_maestro.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "core/agents/models.hpp"
#include "core/base/idioma.hpp"
#include "core/base/json.hpp"
#include "core/base/utf8.hpp"
#include "core/maestro/task_types.hpp"
#include "core/workspace/projeto_json.hpp"

namespace morvik::estado {
namespace {

constexpr std::string_view kAgentKey = "maestro_agente";
constexpr std::string_view kTypesKey = "maestro_tipos";

// The stored text of a key; none when absent or when the store fails.
std::optional<std::string> stored_text(store::Store& store, std::string_view key) {
  auto stored = store.get_app_state(key);
  // The outer result fails on a store error, the inner optional is empty for an absent key;
  // callers see no difference.
  if (!stored || !*stored) return std::nullopt;
  return std::move(**stored);
}

// Either of the kind's two lists is enough. The Claude aliases count for that kind alone and must
// match exactly, case included.
bool is_known_model(std::string_view model, AgentKind kind) {
  const auto holds = [&](const std::vector<agents::ModeloConhecido>& list) {
    return std::ranges::any_of(list, [&](const agents::ModeloConhecido& m) { return m.id == model; });
  };
  if (holds(agents::models_for(kind)) || holds(agents::known_models(kind))) return true;
  constexpr std::array<std::string_view, 4> kClaudeAliases = {"sonnet", "haiku", "fable", "opus"};
  return kind == AgentKind::claude && std::ranges::find(kClaudeAliases, model) != kClaudeAliases.end();
}

}  // namespace

std::optional<std::string> trim_to_option(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const std::string_view trimmed = trim_unicode_whitespace(*text);
  if (trimmed.empty()) return std::nullopt;
  // The trimmed view points into the argument, so the result takes its own copy.
  return std::string(trimmed);
}

MaestroAgente read_global_maestro_agent(store::Store& store) {
  const auto text = stored_text(store, kAgentKey);
  if (!text) return {};
  auto agente = json::from_text<MaestroAgente>(*text);
  if (!agente) return {};
  agente->modelo = trim_to_option(agente->modelo);
  return *agente;
}

std::vector<TipoTarefa> read_global_task_types(store::Store& store) {
  const auto text = stored_text(store, kTypesKey);
  if (!text) return maestro::default_task_types();
  const auto tipos = json::from_text<std::vector<TipoTarefa>>(*text);
  if (!tipos) return maestro::default_task_types();
  // One bad entry discards the whole stored list, not just that entry.
  auto valid = validate_task_types(*tipos);
  if (!valid) return maestro::default_task_types();
  return std::move(*valid);
}

Resultado<std::vector<TipoTarefa>> validate_task_types(const std::vector<TipoTarefa>& tipos) {
  std::vector<TipoTarefa> accepted;
  accepted.reserve(tipos.size());
  // n counts from 1 because it is shown to the user in the error.
  for (std::size_t n = 1; const TipoTarefa& tipo : tipos) {
    const std::string nome(trim_unicode_whitespace(tipo.nome));
    if (nome.empty()) return falha(fmt::format(fmt::runtime(tr("tipo {}: nome vazio", "type {}: empty name")), n));
    // Compares only with the names before it, so the later of two equals is reported: after
    // "Testes E2E", "  testes e2e " fails and is quoted trimmed.
    if (std::ranges::any_of(accepted,
                            [&](const TipoTarefa& a) { return workspace::task_type_name_matches(a, nome); })) {
      return falha(fmt::format("{}\"{}\"", tr("nome repetido ", "duplicate name "), nome));
    }
    // Only the name and the model are cleaned; the description keeps its blanks.
    accepted.push_back({.nome = nome,
                        .descricao = tipo.descricao,
                        .agente = tipo.agente,
                        .modelo = trim_to_option(tipo.modelo),
                        .esforco = tipo.esforco});
    ++n;
  }
  return accepted;
}

Resultado<void> save_global_maestro_config(store::Store& store, const MaestroAgente& agente,
                                           const std::vector<TipoTarefa>& tipos) {
  // Checked before anything is written, so a bad list leaves the store untouched.
  auto valid = validate_task_types(tipos);
  if (!valid) return std::unexpected(valid.error());
  MaestroAgente normalised = agente;
  normalised.modelo = trim_to_option(agente.modelo);
  auto saved = store.set_app_state_many(
      {{std::string(kTypesKey), json::to_text(*valid)}, {std::string(kAgentKey), json::to_text(normalised)}});
  if (!saved) return std::unexpected(saved.error());
  return {};
}

ConfigProjeto read_project_maestro_config(const std::filesystem::path& folder) {
  auto config = workspace::load_project_json(folder);
  if (!config) return {};
  return {
      .tipos = std::move(config->tipos), .modelo = std::move(config->maestroModelo), .esforco = config->maestroEsforco};
}

std::vector<TipoTarefa> effective_task_types(store::Store& store, const std::vector<TipoTarefa>& tipos) {
  return maestro::merge_task_types(read_global_task_types(store), tipos);
}

std::pair<std::optional<std::string>, std::optional<Esforco>> choose_maestro_model(
    store::Store& store, const ConfigProjeto& projeto, AgentKind running, std::optional<AgentKind> project_maestro) {
  const MaestroAgente global = read_global_maestro_agent(store);
  std::optional<std::string> global_model;
  std::optional<Esforco> global_effort;
  // The global model and effort belong to one kind of agent; for another kind both stay empty and
  // the fallbacks below return none.
  if (global.agente == running) {
    global_model = global.modelo;
    global_effort = global.esforco;
  }
  // The project's effort wins, but only on the returns that use this value.
  const std::optional<Esforco> effort = projeto.esforco ? projeto.esforco : global_effort;
  // The project's settings were made for another kind, so neither its model nor its effort
  // applies.
  if (project_maestro && *project_maestro != running) return {global_model, global_effort};
  if (!projeto.modelo) return {global_model, effort};
  // A project that names this kind has chosen its model for it; without a
  // named kind the project's model counts only when this kind knows it.
  if (project_maestro || is_known_model(*projeto.modelo, running)) return {projeto.modelo, effort};
  // The project's effort is dropped along with its unknown model: running codex with global
  // gpt-6-sol at low and a project asking for sonnet at high gives gpt-6-sol at low.
  return {global_model, global_effort};
}

}  // namespace morvik::estado
