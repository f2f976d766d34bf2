/*
 * Works out which commands and settings a project would bring into use and which of them the user
 * has still to confirm. The configuration is turned into readable lines grouped in parts, and each
 * part is hashed on its own. Comparing these digests with the stored ones tells which parts are
 * new or changed, so a change in one part leaves the answers for the others standing. The
 * repository part also accepts lines covered by a content allowed earlier. Answers are kept in the
 * store as JSON, one record per project.
 */
#include "core/workspace/comandos_do_projeto.hpp"

#include <fmt/format.h>
#include <openssl/evp.h>

#include <algorithm>

#include "core/base/json.hpp"
#include "core/base/utf8.hpp"
#include "core/store/store.hpp"

namespace morvik::workspace {
namespace {

// SHA-256 gives 32 bytes, written as two hex digits each.
constexpr std::size_t kDigestHexSize = 64;

std::string sha256_hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // A one-shot digest of memory only fails when the library cannot allocate;
  // then nothing is stored and the project asks every time.
  if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) != 1) return {};
  std::string hex;
  hex.reserve(2 * length);
  // Two digits per byte keep leading zeros, so 0x0a becomes "0a" and the length stays fixed.
  for (unsigned int i = 0; i < length; ++i) hex += fmt::format("{:02x}", digest[i]);
  return hex;
}

// Copies one group of fields and leaves the others at their defaults, so that the digest depends
// on that group alone. The functions below do the same for theirs. A field left out of its group
// would change without anyone being asked.
ComandosDoProjeto preparation_part(const ComandosDoProjeto& comandos) {
  return {.preparo = comandos.preparo, .copiar = comandos.copiar};
}

ComandosDoProjeto browser_part(const ComandosDoProjeto& comandos) {
  return {.navegador = comandos.navegador, .url = comandos.url, .manterLogin = comandos.manterLogin};
}

ComandosDoProjeto agents_part(const ComandosDoProjeto& comandos) { return {.agentes = comandos.agentes}; }

ComandosDoProjeto types_part(const ComandosDoProjeto& comandos) { return {.tipos = comandos.tipos}; }

ComandosDoProjeto repository_part(const ComandosDoProjeto& comandos) { return {.repositorio = comandos.repositorio}; }
ComandosDoProjeto as_own_part(const ComandosDoProjeto& comandos) { return {.comoOSeu = comandos.comoOSeu}; }

// What the agent runs as, with the flag by which it asks nobody before acting.
std::string unattended_command(AgentKind agente) {
  switch (agente) {
    case AgentKind::claude: return "claude --dangerously-skip-permissions";
    case AgentKind::codex: return "codex --dangerously-bypass-approvals-and-sandbox";
    case AgentKind::antigravity: return "agy --dangerously-skip-permissions";
    case AgentKind::opencode: return "opencode --auto";
  }
  // Reached only for a value outside the four kinds.
  return {};
}

// "<lead> <command> <model flag> effort=<effort>", of what is set. Without an
// agent the settings stand alone: they go to whichever agent the user runs.
std::string agent_line(std::string_view lead, std::optional<AgentKind> agente, const std::optional<std::string>& modelo,
                       std::optional<Esforco> esforco) {
  std::string line(lead);
  if (agente) {
    // These two are given the short model flag, the others the long one.
    const bool short_flag = agente == AgentKind::codex || agente == AgentKind::opencode;
    line += fmt::format(" {}", unattended_command(*agente));
    if (modelo) line += fmt::format(" {} {}", short_flag ? "-m" : "--model", *modelo);
  } else if (modelo) {
    // For example "maestro: model=m1 effort=medium" when no agent is set.
    line += fmt::format(" model={}", *modelo);
  }
  if (esforco) line += fmt::format(" effort={}", esforco_name(*esforco));
  return line;
}

std::string type_line(const TipoTarefa& tipo) {
  // A type named docs gives a line starting with "docs" in quotes and a colon, then the agent's
  // command and settings.
  return agent_line(fmt::format("\"{}\":", tipo.nome), tipo.agente, tipo.modelo, tipo.esforco);
}

std::optional<std::string> digest_of(const ComandosDoProjeto& part) {
  // A part equal to the default has no content, hence no digest and nothing to confirm.
  if (part == ComandosDoProjeto{}) return std::nullopt;
  // The digest is taken over the JSON text, so a change in how a part is written as JSON makes the
  // stored answers stop matching.
  std::string digest = sha256_hex(json::to_text(part));
  if (digest.empty()) return std::nullopt;
  return digest;
}

template <typename T>
bool among(const std::vector<T>& all, const T& one) {
  return std::ranges::find(all, one) != all.end();
}

// Whether every line of `linhas` is among `permitidas`.
bool all_within(const std::vector<std::string>& linhas, const std::vector<std::string>& permitidas) {
  // Order and repeats do not matter, and an empty `linhas` is within anything.
  return std::ranges::all_of(linhas, [&](const std::string& line) { return among(permitidas, line); });
}

// The content the user last allowed of the repository part, when its lines were kept.
const std::vector<std::string>* last_allowed(const DigestosDosComandos& confirmados) {
  // The result points into `confirmados`, which must outlive it.
  if (!confirmados.repositorio) return nullptr;
  for (const auto& content : confirmados.repositorioPermitido) {
    // Several contents may be kept; the one whose digest is the confirmed one is the latest
    // answer.
    if (digest_of({.repositorio = content}) == confirmados.repositorio) return &content;
  }
  return nullptr;
}

std::optional<std::string> pending(const std::optional<std::string>& current,
                                   const std::optional<std::string>& allowed) {
  // No value means there is nothing to ask: the part is empty or its digest equals the allowed
  // one.
  return current && current != allowed ? current : std::nullopt;
}

// Both the single lookup and the listing rely on this prefix. With another one, records already
// stored would no longer be found.
constexpr std::string_view kStateKey = "comandos_confirmados:";

std::string state_key(const std::filesystem::path& project) {
  return std::string(kStateKey) + utf8_lossy(project.native());
}

}  // namespace

ComandosDoProjeto comandos_do_navegador(const ConfigNavegador& config) {
  ComandosDoProjeto part;
  // With the browser switched off its address and login setting are left out too, so nothing about
  // it needs an answer.
  if (!config.ligado) return part;
  for (const Servidor servidor : config.servidores) {
    part.navegador.push_back(fmt::format("npx -y {}", browser_server_package(servidor)));
  }
  part.url = config.url;
  part.manterLogin = config.manterLogin;
  return part;
}

std::vector<std::string> agentes_dos_tipos(const std::vector<TipoTarefa>& tipos) {
  std::vector<std::string> lines;
  // Lines follow the order of the types, so reordering the types changes the digest.
  for (const TipoTarefa& tipo : tipos) lines.push_back(type_line(tipo));
  return lines;
}

// Fills the parts that come from the configuration. `repositorio` and `comoOSeu` are not set here;
// a caller that wants them checked adds them.
ComandosDoProjeto comandos_do_projeto(const ProjectConfig& config) {
  ComandosDoProjeto comandos = comandos_do_navegador(config.navegador);
  // Trimming only decides whether there is a command. The text itself is kept as written, so a
  // change in its spacing asks again.
  if (config.preparo && !trim_unicode_whitespace(*config.preparo).empty()) comandos.preparo = config.preparo;
  comandos.copiar = config.copiar;
  if (config.agentePadrao) comandos.agentes.push_back("agentePadrao: " + unattended_command(*config.agentePadrao));
  // A model or effort alone is enough for a line, even without an agent.
  if (config.maestro || config.maestroModelo || config.maestroEsforco) {
    comandos.agentes.push_back(agent_line("maestro:", config.maestro, config.maestroModelo, config.maestroEsforco));
  }
  comandos.tipos = agentes_dos_tipos(config.tipos);
  return comandos;
}

DigestosDosComandos digestos_dos_comandos(const ComandosDoProjeto& comandos) {
  return {.preparo = digest_of(preparation_part(comandos)),
          .navegador = digest_of(browser_part(comandos)),
          .agentes = digest_of(agents_part(comandos)),
          .tipos = digest_of(types_part(comandos)),
          .repositorio = digest_of(repository_part(comandos)),
          .comoOSeu = digest_of(as_own_part(comandos))};
}

DigestosDosComandos a_confirmar(const ComandosDoProjeto& comandos, const DigestosDosComandos& confirmados) {
  const DigestosDosComandos current = digestos_dos_comandos(comandos);
  return {.preparo = pending(current.preparo, confirmados.preparo),
          .navegador = pending(current.navegador, confirmados.navegador),
          .agentes = pending(current.agentes, confirmados.agentes),
          .tipos = pending(current.tipos, confirmados.tipos),
          .repositorio = repositorio_permitido(confirmados, comandos.repositorio) ? std::nullopt : current.repositorio,
          .comoOSeu = pending(current.comoOSeu, confirmados.comoOSeu)};
}

// With {a, b, c} kept, {c, a} is allowed and {a, d} is not. The lines must all lie within one kept
// content: {a, b} is refused when only {a} and {b} are kept separately.
bool repositorio_permitido(const DigestosDosComandos& confirmados, const std::vector<std::string>& linhas) {
  if (linhas.empty()) return true;
  // Covers an answer stored as a digest only, without its lines.
  if (confirmados.repositorio && digest_of({.repositorio = linhas}) == confirmados.repositorio) return true;
  return std::ranges::any_of(confirmados.repositorioPermitido,
                             [&](const std::vector<std::string>& content) { return all_within(linhas, content); });
}

std::vector<std::string> linhas_alteradas(const DigestosDosComandos& confirmados,
                                          const std::vector<std::string>& linhas) {
  const std::vector<std::string>* allowed = last_allowed(confirmados);
  // An empty result can also mean that the last allowed lines are not known, not only that nothing
  // was added.
  if (!allowed) return {};
  std::vector<std::string> changed;
  for (const std::string& line : linhas) {
    if (!among(*allowed, line)) changed.push_back(line);
  }
  return changed;
}

// Chooses which allowed contents to keep after a new answer. The new one comes first, followed by
// earlier ones that existing worktrees still need. With new lines {a, c}, a worktree on {a, b} and
// an earlier {a, b, d}, the result is {a, c} and {a, b, d}.
std::vector<std::vector<std::string>> conteudos_mantidos(std::vector<std::string> linhas,
                                                         const DigestosDosComandos& antes,
                                                         const std::vector<std::vector<std::string>>& nas_worktrees) {
  std::vector<std::vector<std::string>> kept{std::move(linhas)};
  // One content per worktree at most, and only for one that nothing kept
  // covers yet.
  for (const auto& worktree : nas_worktrees) {
    const auto covers = [&](const std::vector<std::string>& content) { return all_within(worktree, content); };
    // `kept` grows during the loop, so an earlier content added for one worktree can also cover
    // the next.
    if (worktree.empty() || std::ranges::any_of(kept, covers)) continue;
    const auto found = std::ranges::find_if(antes.repositorioPermitido, covers);
    // The earlier content is kept whole, not cut down to the worktree's lines. A worktree that no
    // earlier content covers adds nothing, so its lines remain to be asked about.
    if (found != antes.repositorioPermitido.end()) kept.push_back(*found);
  }
  return kept;
}

// Carries answers over a change of the configuration: a part whose old content was confirmed gets
// the digest of its new content. It suits changes whose new content needs no question of its own.
DigestosDosComandos respostas_mantidas(const ComandosDoProjeto& antes, const ComandosDoProjeto& depois,
                                       const DigestosDosComandos& confirmados) {
  const DigestosDosComandos was = digestos_dos_comandos(antes);
  const DigestosDosComandos now = digestos_dos_comandos(depois);
  const auto kept = [](const std::optional<std::string>& before, const std::optional<std::string>& allowed,
                       const std::optional<std::string>& after) {
    // A part that was empty before had no answer to carry over, so content added to it stays to be
    // confirmed.
    return before && before == allowed ? after : std::nullopt;
  };
  return {.preparo = kept(was.preparo, confirmados.preparo, now.preparo),
          .navegador = kept(was.navegador, confirmados.navegador, now.navegador),
          .agentes = kept(was.agentes, confirmados.agentes, now.agentes),
          .tipos = kept(was.tipos, confirmados.tipos, now.tipos),
          .repositorio = kept(was.repositorio, confirmados.repositorio, now.repositorio),
          .comoOSeu = kept(was.comoOSeu, confirmados.comoOSeu, now.comoOSeu)};
}

// Gives the new digest of the agents part when the maestro's model and effort are all that changed
// in it. No value means that the change does not count as confirmed.
std::optional<std::string> agentes_salvos_pelo_usuario(const ProjectConfig& antes, const ProjectConfig& depois,
                                                       const DigestosDosComandos& confirmados) {
  // Works on a copy with the two settings cleared, so that what remains can be compared between
  // the configurations.
  const auto files_own = [](ProjectConfig config) {
    config.maestroModelo.reset();
    config.maestroEsforco.reset();
    return agents_part(comandos_do_projeto(config));
  };
  const ComandosDoProjeto rest = files_own(depois);
  if (rest != files_own(antes)) return std::nullopt;
  const auto was = digestos_dos_comandos(comandos_do_projeto(antes)).agentes;
  // The remaining agent lines must be absent or confirmed as they stood before. Otherwise saving a
  // model would also confirm an agent command the user was never asked about.
  if (rest != ComandosDoProjeto{} && !(was && was == confirmados.agentes)) return std::nullopt;
  return digestos_dos_comandos(comandos_do_projeto(depois)).agentes;
}

// Clears each part that is not pending, leaving what has to be shown to the user. The groups must
// match those used for the digests: `copiar` goes with `preparo`, and the address and login
// setting go with the browser.
ComandosDoProjeto so_os_pendentes(ComandosDoProjeto comandos, const DigestosDosComandos& pendentes) {
  if (!pendentes.preparo) {
    comandos.preparo.reset();
    comandos.copiar.clear();
  }
  if (!pendentes.navegador) {
    comandos.navegador.clear();
    comandos.url.reset();
    comandos.manterLogin = false;
  }
  if (!pendentes.agentes) comandos.agentes.clear();
  if (!pendentes.tipos) comandos.tipos.clear();
  if (!pendentes.repositorio) comandos.repositorio.clear();
  if (!pendentes.comoOSeu) comandos.comoOSeu.reset();
  return comandos;
}

bool digesto_valido(std::string_view digesto) {
  // Upper-case digits are refused because digests are written in lower case and compared as text.
  return digesto.size() == kDigestHexSize &&
         std::ranges::all_of(digesto, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A failing store is reported as an error, while a missing or unreadable record counts as no
// answers, so the project asks again.
Resultado<DigestosDosComandos> comandos_confirmados(store::Store& store, const std::filesystem::path& project) {
  const auto stored = store.get_app_state(state_key(project));
  if (!stored) return std::unexpected(stored.error());
  if (!*stored) return DigestosDosComandos{};
  auto read = json::from_text<DigestosDosComandos>(**stored);
  if (!read) return DigestosDosComandos{};
  return std::move(*read);
}

Resultado<std::vector<std::pair<std::filesystem::path, DigestosDosComandos>>> todos_os_comandos_confirmados(
    store::Store& store) {
  const auto stored = store.app_state_with_prefix(kStateKey);
  if (!stored) return std::unexpected(stored.error());
  std::vector<std::pair<std::filesystem::path, DigestosDosComandos>> all;
  for (const auto& [key, value] : *stored) {
    auto read = json::from_text<DigestosDosComandos>(value);
    // Cutting off the prefix gives back the project's path. Unreadable records are left out
    // without failing the listing.
    if (read) all.emplace_back(std::filesystem::path(key.substr(kStateKey.size())), std::move(*read));
  }
  return all;
}

// Merges new answers into the stored record: parts that are set replace the old ones, and unset
// parts stay as they were. It therefore cannot withdraw an answer.
Resultado<void> confirmar_comandos(store::Store& store, const std::filesystem::path& project,
                                   const DigestosDosComandos& confirmados) {
  if (confirmados.empty()) return {};
  auto kept = comandos_confirmados(store, project);
  // Without the earlier answers nothing is written, since the new record would otherwise lose
  // them.
  if (!kept) return std::unexpected(kept.error());
  if (confirmados.preparo) kept->preparo = confirmados.preparo;
  if (confirmados.navegador) kept->navegador = confirmados.navegador;
  if (confirmados.agentes) kept->agentes = confirmados.agentes;
  if (confirmados.tipos) kept->tipos = confirmados.tipos;
  if (confirmados.repositorio) kept->repositorio = confirmados.repositorio;
  // The list is replaced as a whole, so earlier contents that should stay allowed must be in it.
  if (!confirmados.repositorioPermitido.empty()) kept->repositorioPermitido = confirmados.repositorioPermitido;
  if (confirmados.comoOSeu) kept->comoOSeu = confirmados.comoOSeu;
  return store.set_app_state(state_key(project), json::to_text(*kept));
}

}  // namespace morvik::workspace
