/*
 * Turns a project's settings file into a ProjectConfig and goes on past bad values: a file that
 * cannot be read or parsed is an error, while a bad key is dropped or replaced and leaves a line
 * of text. load_project_json takes the text from read_project_json_text, splits it into raw values
 * by key, checks their types and hands them to validators, which append to the config's
 * `problemas` or `warnings`. Problems about the preparation and the maestro's settings are copied
 * into lists of their own as well. The project folder check at the end is independent of all this.
 */
#include "core/workspace/projeto_json.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <system_error>

#include "core/base/idioma.hpp"
#include "core/base/json.hpp"
#include "core/base/pasta_guardada.hpp"
#include "core/base/primeiro_link.hpp"
#include "core/base/utf8.hpp"
#include "core/plataforma/caminhos.hpp"
#include "core/workspace/projeto_json_leitura.hpp"

namespace morvik::workspace {
namespace {

// Takes the place of a number outside 1 to 10; an absent key does not get it here.
constexpr std::int64_t kParaleloPadrao = 3;

// Each key here is looked up by load_project_json, so a new one needs a lookup there too. The size
// is written out: one too small does not compile, one too large adds empty names.
constexpr std::array<std::string_view, 11> kChaves{
    "agentePadrao", "maestro", "paralelo",      "preparo",        "copiar",    "vocabulario",
    "ditadoMotor",  "tipos",   "maestroModelo", "maestroEsforco", "navegador",
};

// A value as the user wrote it, short enough for a line of the project's notice.
std::string as_written(const nlohmann::json& value) {
  // Counted in bytes, not in characters, and without the "…" added after a cut.
  constexpr std::size_t kMax = 40;
  std::string text = json::to_text(value);
  if (text.size() <= kMax) return text;
  // Steps back while the byte at the cut continues a UTF-8 character, so that none is split. With
  // a two-byte "é" at bytes 39 and 40, the cut moves from 40 to 39 and the whole letter is left
  // out.
  std::size_t cut = kMax;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut) + "…";
}

// The language is chosen at run time, so the compiler cannot check the format string. Both texts
// must take the same arguments in the same order; a placeholder without an argument makes fmt
// throw.
template <class... Args>
std::string texto(std::string_view pt, std::string_view en, Args&&... args) {
  return fmt::format(fmt::runtime(tr(pt, en)), std::forward<Args>(args)...);
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Read the way the file's format defines it, with both slashes separating
// components: no root, no drive, no parent folder. An entry that names the
// project folder itself ("", ".", "./") would copy the whole project into
// every task, so it is refused as well.
bool is_plain_relative_path(std::string_view entry) {
  if (!entry.empty() && is_separator(entry.front())) return false;
  const auto is_ascii_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  // Refuses "C:notes" as well as "C:/notes", on every platform.
  if (entry.size() >= 2 && is_ascii_letter(entry[0]) && entry[1] == ':') return false;
  bool names_something = false;
  std::size_t start = 0;
  // The `<=` lets an empty entry, or the end of "a/", give one last empty component. "a/../b" is
  // refused at its second component, while "./a//b" passes because "a" names something.
  while (start <= entry.size()) {
    std::size_t end = start;
    while (end < entry.size() && !is_separator(entry[end])) ++end;
    const std::string_view component = entry.substr(start, end - start);
    if (component == "..") return false;
    if (!component.empty() && component != ".") names_something = true;
    start = end + 1;
  }
  return names_something;
}

// No value stays no value, without a warning. 1 and 10 pass; 0 and 11 both become 3, with a
// warning that shows the number given.
std::optional<std::int64_t> validate_paralelo(std::optional<std::int64_t> paralelo,
                                              std::vector<std::string>& warnings) {
  if (!paralelo || (*paralelo >= 1 && *paralelo <= 10)) return paralelo;
  warnings.push_back(texto("paralelo inválido em projeto.json: {} (usando {})",
                           "invalid paralelo in projeto.json: {} (using {})", *paralelo, kParaleloPadrao));
  return kParaleloPadrao;
}

// Keeps the usable entries in their order, exactly as written and with repeats. An entry that is
// not a text is a problem; a text that is not a plain relative path is a warning.
std::vector<std::string> validate_copiar(const nlohmann::json& entries, std::vector<std::string>& warnings,
                                         std::vector<std::string>& problemas) {
  std::vector<std::string> kept;
  std::size_t n = 0;
  for (const nlohmann::json& entry : entries) {
    // Counted before the checks and from 1, so the number in a message is the item's place in the
    // file even after others were dropped.
    ++n;
    // Has to come first: get_ref throws when the value is not a text.
    if (!entry.is_string()) {
      problemas.push_back(texto("copiar: item {} inválido em projeto.json: precisa ser um texto, veio {} (ignorado)",
                                "copiar: invalid item {} in projeto.json: must be a text, got {} (ignored)", n,
                                as_written(entry)));
    } else if (is_plain_relative_path(entry.get_ref<const std::string&>())) {
      kept.push_back(entry.get<std::string>());
    } else {
      warnings.push_back(texto("copiar inválido em projeto.json: {} (ignorado)",
                               "invalid copiar in projeto.json: {} (ignored)", entry.get_ref<const std::string&>()));
    }
  }
  return kept;
}

// Only an empty text is refused. The words kept are not trimmed, and repeats stay.
std::vector<std::string> validate_vocabulario(const nlohmann::json& items, std::vector<std::string>& problemas) {
  std::vector<std::string> kept;
  std::size_t n = 0;
  for (const nlohmann::json& item : items) {
    ++n;
    if (item.is_string() && !item.get_ref<const std::string&>().empty()) {
      kept.push_back(item.get<std::string>());
    } else {
      problemas.push_back(
          texto("vocabulario: item {} inválido em projeto.json: precisa ser um texto não vazio, veio {} (ignorado)",
                "vocabulario: invalid item {} in projeto.json: must be a non-empty text, got {} (ignored)", n,
                as_written(item)));
    }
  }
  return kept;
}

// The name a type's entry gives, as written, whether or not the entry reads.
std::optional<nlohmann::json> written_name(const nlohmann::json& item) {
  // An entry may be an object or a list; in a list the name comes first. The `contains` and
  // `empty` checks are needed because reading a missing key or place of a constant JSON value is
  // undefined.
  const nlohmann::json* nome = nullptr;
  if (item.is_object() && item.contains("nome")) nome = &item["nome"];
  if (item.is_array() && !item.empty()) nome = &item[0];
  // A name that is not a text counts as none, so the message then gives only the item's place.
  if (nome == nullptr || !nome->is_string()) return std::nullopt;
  return *nome;
}

// Why the entry does not read as a type, naming it by its place and its name.
std::string type_fault(const nlohmann::json& item, std::size_t n, const Erro& error) {
  const auto nome = written_name(item);
  const std::string named = nome ? fmt::format("item {} {}", n, as_written(*nome)) : fmt::format("item {}", n);
  // The agent sits under "agente" in an object and in third place in a list, hence the size above
  // 2.
  const nlohmann::json* agente = nullptr;
  if (item.is_object() && item.contains("agente")) agente = &item["agente"];
  if (item.is_array() && item.size() > 2) agente = &item[2];
  // The message about the agent is used only when the name reads and the agent by itself does not.
  // Any other failure falls through to the reader's own error text.
  if (nome && agente && !json::from_value<AgentKind>(*agente)) {
    return texto(
        "tipos: {}: agente desconhecido {} (use \"claude\", \"codex\", \"antigravity\" ou \"opencode\"; "
        "ignorado)",
        "tipos: {}: unknown agente {} (use \"claude\", \"codex\", \"antigravity\" or \"opencode\"; "
        "ignored)",
        named, as_written(*agente));
  }
  return texto("tipos: {} inválido em projeto.json: {} (ignorado)", "tipos: invalid {} in projeto.json: {} (ignored)",
               named, error.texto);
}

// Keeps the types that read, have a name and do not repeat an earlier one: of two with the same
// name, the first in the file wins.
std::vector<TipoTarefa> validate_tipos(const nlohmann::json& items, std::vector<std::string>& problemas) {
  std::vector<TipoTarefa> kept;
  // The place in the file of each kept type, index for index with `kept`. If item 1 is dropped and
  // items 2 and 3 share a name, the kept one has index 0 but place 2, and the message says that
  // item 3 repeats item 2.
  std::vector<std::size_t> places;
  std::size_t n = 0;
  for (const nlohmann::json& item : items) {
    ++n;
    auto tipo = json::from_value<TipoTarefa>(item);
    if (!tipo) {
      problemas.push_back(type_fault(item, n, tipo.error()));
      continue;
    }
    // Kept from before the trim, so that the message about a repeat shows what the user wrote.
    const std::string as_given = tipo->nome;
    // The trimmed view points into the name itself, so a new string is made from it before the
    // name is replaced.
    tipo->nome = std::string(trim_unicode_whitespace(tipo->nome));
    if (tipo->nome.empty()) {
      problemas.push_back(texto("tipos: item {} sem nome em projeto.json (ignorado)",
                                "tipos: item {} in projeto.json has no name (ignored)", n));
      continue;
    }
    // Compared after the trim, so spaces around a name do not hide a repeat.
    const auto first = std::find_if(kept.begin(), kept.end(),
                                    [&](const TipoTarefa& k) { return task_type_name_matches(k, tipo->nome); });
    if (first != kept.end()) {
      problemas.push_back(texto("tipos: item {} {} repete o nome do item {} em projeto.json (ignorado)",
                                "tipos: item {} {} repeats the name of item {} in projeto.json (ignored)", n,
                                as_written(nlohmann::json(as_given)), places[first - kept.begin()]));
      continue;
    }
    kept.push_back(std::move(*tipo));
    // Must be pushed together with the type above, or the places in later messages would be wrong.
    places.push_back(n);
  }
  return kept;
}

bool is_model_name(const nlohmann::json& value) {
  // The order matters, since get_ref throws on a value that is not a text.
  return value.is_string() && !trim_unicode_whitespace(value.get_ref<const std::string&>()).empty();
}

// An enumeration from its JSON form, or none with the warning.
template <class E>
std::optional<E> validate_enum(const std::optional<nlohmann::json>& value, std::string warning,
                               std::vector<std::string>& warnings) {
  // An absent key is no fault, so it gives none without the warning, although the caller has
  // already built that text.
  if (!value) return std::nullopt;
  if (auto read = json::from_value<E>(*value)) return *read;
  warnings.push_back(std::move(warning));
  return std::nullopt;
}

// None, with the problem, when the value names no agent kind.
std::optional<AgentKind> agent_kind_of(const std::optional<nlohmann::json>& value, std::string_view key,
                                       std::vector<std::string>& problemas) {
  // An absent key leaves no problem; only a value that is there and does not read does.
  if (!value) return std::nullopt;
  if (auto kind = json::from_value<AgentKind>(*value)) return *kind;
  problemas.push_back(fmt::format("{} desconhecido em projeto.json: {}", key, as_written(*value)) +
                      texto(" (use \"claude\", \"codex\", \"antigravity\" ou \"opencode\"; ignorado)",
                            " (use \"claude\", \"codex\", \"antigravity\" or \"opencode\"; ignored)"));
  return std::nullopt;
}

// A whole number in the signed 64-bit range, as `paralelo` needs.
bool is_int64(const nlohmann::json& value) {
  // Tested first because is_number_integer is true for unsigned numbers too. 9223372036854775808
  // is one above the signed maximum and would turn negative when read as int64. A number written
  // as 3.0 is a float and is refused.
  if (value.is_number_unsigned()) return value.get<std::uint64_t>() <= std::numeric_limits<std::int64_t>::max();
  return value.is_number_integer();
}

// The value when it has the JSON type the key needs; else none, with the
// problem naming the key, what it needs and what the file holds.
std::optional<nlohmann::json> of_type(const std::optional<nlohmann::json>& value, std::string_view key,
                                      bool (*has_type)(const nlohmann::json&), Bilingue needs,
                                      std::vector<std::string>& problemas) {
  // An absent value passes through as none without a problem, so callers need to test only the
  // result.
  if (!value || has_type(*value)) return value;
  problemas.push_back(texto("{} inválido em projeto.json: precisa ser {}, veio {} (ignorado)",
                            "invalid {} in projeto.json: must be {}, got {} (ignored)", key, tr(needs),
                            as_written(*value)));
  return std::nullopt;
}

// Replaces the servers in `out` only when at least one item is usable. Repeats are dropped in
// silence and unknown items with a single warning, however many there are: ["playwright", "x",
// "playwright"] gives playwright alone and one warning.
void validate_servidores(const nlohmann::json& value, ConfigNavegador& out, std::vector<std::string>& warnings) {
  if (!value.is_array()) {
    warnings.push_back(texto("navegador.servidores inválido: precisa ser uma lista (ignorado)",
                             "invalid navegador.servidores: must be a list (ignored)"));
    return;
  }
  std::vector<Servidor> servidores;
  bool dropped = false;
  for (const nlohmann::json& item : value) {
    auto servidor = json::from_value<Servidor>(item);
    if (!servidor) {
      dropped = true;
    } else if (std::find(servidores.begin(), servidores.end(), *servidor) == servidores.end()) {
      servidores.push_back(*servidor);
    }
  }
  if (dropped) warnings.push_back("navegador.servidores: item ignorado (use \"devtools\" ou \"playwright\")");
  // For an empty list, or one with no known name, the servers already in `out` stay, which are the
  // defaults when validate_navegador calls.
  if (!servidores.empty()) out.servidores = std::move(servidores);
}

// Where the project file is, relative to the project (see project_json_path);
// none when neither name is there.
std::optional<std::filesystem::path> project_file_inside(const PastaGuardada* root) {
  const std::filesystem::path current = ".morvik/projeto.json";
  const auto present = [&](const std::filesystem::path& inside) {
    if (root == nullptr) return false;
    // A link found on the way counts as present. The path is then still chosen, and the search
    // does not move on to the other name as if nothing were there.
    if (primeiro_link(*root, inside)) return true;
    const auto entry = root->entrada(inside);
    // Both an entry that could not be examined and one that does not exist count as absent.
    return entry && entry->has_value();
  };
  if (present(current)) return current;
  // Looked at only when the first name is absent, so with both files there this one is not read.
  if (const std::filesystem::path former = ".zandoreth/projeto.json"; present(former)) return former;
  return std::nullopt;
}

}  // namespace

std::filesystem::path project_json_path(const std::filesystem::path& project) {
  const auto root = PastaGuardada::abrir(project);
  // Falls back to the ".morvik" name when neither file is there or the folder cannot be opened, so
  // getting a path does not mean that the file exists.
  return project / project_file_inside(root ? &*root : nullptr).value_or(".morvik/projeto.json");
}

// Has three outcomes: the text, none when there is no file, and an error when the file is there
// but cannot be used. Callers must keep the last two apart, since none means a project with
// default settings.
Resultado<std::optional<std::string>> read_project_json_text(const std::filesystem::path& project) {
  const auto root = PastaGuardada::abrir(project);
  // A project folder that cannot be opened counts as one without a file, not as an error.
  if (!root) return std::optional<std::string>{};
  const auto inside = project_file_inside(&*root);
  if (!inside) return std::optional<std::string>{};
  const auto unreadable = [](std::string_view cause) {
    std::string text(
        tr("projeto.json inválido: não foi possível ler o arquivo", "invalid projeto.json: could not read the file"));
    if (!cause.empty()) text += fmt::format(": {}", cause);
    return falha(std::move(text));
  };
  const auto entry = root->entrada(*inside);
  // A folder under the file's name gets the message without a cause, before any attempt to read
  // it.
  if (entry && *entry && (*entry)->tipo == TipoDeEntrada::pasta) return unreadable("");
  auto text = root->ler(*inside, kLimiteDoProjetoJson);
  if (!text) return unreadable(text.error().texto);
  // An empty optional skips the check and is returned as it is, meaning no file.
  if (*text && !is_valid_utf8(**text)) return unreadable("");
  return text;
}

// Starts from the defaults and replaces one field at a time, so a bad field costs only itself. An
// absent or null value gives the defaults without a warning.
ConfigNavegador validate_navegador(const std::optional<nlohmann::json>& value, std::vector<std::string>& warnings) {
  ConfigNavegador out = default_config_navegador();
  if (!value || value->is_null()) return out;
  if (!value->is_object()) {
    warnings.push_back(texto("navegador inválido em projeto.json: precisa ser um objeto (ignorado)",
                             "invalid navegador in projeto.json: must be an object (ignored)"));
    return out;
  }
  // Sets the field only from a real true or false. A 1 or a "true" in quotes leaves the default
  // and adds the warning; a missing key does neither.
  const auto flag = [&](const char* key, bool& field, std::string warning) {
    const auto found = value->find(key);
    if (found == value->end()) return;
    if (found->is_boolean()) {
      field = found->get<bool>();
    } else {
      warnings.push_back(std::move(warning));
    }
  };
  flag("ligado", out.ligado,
       texto("navegador.ligado inválido: use true ou false (ignorado)",
             "invalid navegador.ligado: use true or false (ignored)"));
  flag("manterLogin", out.manterLogin,
       texto("navegador.manterLogin inválido: use true ou false (ignorado)",
             "invalid navegador.manterLogin: use true or false (ignored)"));
  if (const auto url = value->find("url"); url != value->end()) {
    if (url->is_string() && is_valid_browser_url(url->get_ref<const std::string&>())) {
      out.url = url->get<std::string>();
    } else {
      // `out.url` has not been changed at this point, so the warning names the default that stays
      // in use.
      warnings.push_back(texto("navegador.url inválida: use http:// ou https:// (usando {})",
                               "invalid navegador.url: use http:// or https:// (using {})", out.url));
    }
  }
  if (const auto servidores = value->find("servidores"); servidores != value->end()) {
    validate_servidores(*servidores, out, warnings);
  }
  return out;
}

// Fails only when the text cannot be read or split into keys. After that each bad value ends as a
// line in the config's lists, and the rest of the file still counts.
Resultado<ProjectConfig> load_project_json(const std::filesystem::path& project) {
  auto bytes = read_project_json_text(project);
  if (!bytes) return std::unexpected(bytes.error());
  // No file is a normal state and gives a default config without problems or warnings.
  if (!*bytes) return ProjectConfig{};
  auto campos = ler_campos_do_projeto_json(**bytes, kChaves);
  if (!campos) return falha(texto("projeto.json inválido: {}", "invalid projeto.json: {}", campos.error().texto));
  // Gives a copy of the raw value, or none for a key without one, which the checks below take as
  // not set.
  const auto valor = [&](std::string_view key) -> std::optional<nlohmann::json> {
    const auto found = campos->valores.find(key);
    if (found == campos->valores.end()) return std::nullopt;
    return found->second;
  };

  ProjectConfig config;
  // A reference into `config`, so what the checks push here is already in the result.
  auto& problemas = config.problemas;
  // Runs a check of `preparo` or `copiar`, its problems noted for the preparation as well.
  const auto of_preparation = [&](const auto& check) {
    // A count rather than an iterator, because the check may make the vector grow and move. With 2
    // problems before and 3 after, only the third is copied.
    const std::size_t before = problemas.size();
    check();
    config.problemas_do_preparo.insert(config.problemas_do_preparo.end(), problemas.begin() + before, problemas.end());
  };
  // Runs a check of the maestro's keys, its problems noted for its settings as well.
  const auto of_maestro = [&](const auto& check) {
    const std::size_t before = problemas.size();
    check();
    config.problemas_do_maestro.insert(config.problemas_do_maestro.end(), problemas.begin() + before, problemas.end());
  };
  // Runs before the values are checked, so these lines come first in the lists.
  for (const std::string& key : campos->repetidos) {
    const auto repeated = [&] {
      problemas.push_back(texto("{} aparece mais de uma vez em projeto.json (ignorado)",
                                "{} appears more than once in projeto.json (ignored)", key));
    };
    // The groups are the same as in the checks below; `maestro` itself is noted only in the
    // general list.
    if (key == "preparo" || key == "copiar") {
      of_preparation(repeated);
    } else if (key == "tipos" || key == "maestroModelo" || key == "maestroEsforco") {
      of_maestro(repeated);
    } else {
      repeated();
    }
  }
  config.agentePadrao = agent_kind_of(valor("agentePadrao"), "agentePadrao", problemas);
  config.maestro = agent_kind_of(valor("maestro"), "maestro", problemas);
  const auto paralelo =
      of_type(valor("paralelo"), "paralelo", is_int64, {"um número inteiro", "a whole number"}, problemas);
  // Declared out here because of_preparation returns nothing; the lambda hands its result over by
  // assigning it.
  std::optional<nlohmann::json> preparo;
  of_preparation([&] {
    preparo = of_type(
        valor("preparo"), "preparo", [](const nlohmann::json& v) { return v.is_string(); }, {"um texto", "a text"},
        problemas);
  });
  // Captures nothing, so it converts to the plain function pointer that of_type takes.
  const auto is_list = [](const nlohmann::json& v) { return v.is_array(); };
  std::optional<nlohmann::json> copiar;
  of_preparation([&] {
    copiar = of_type(valor("copiar"), "copiar", is_list, {"uma lista de textos", "a list of texts"}, problemas);
  });
  const auto vocabulario =
      of_type(valor("vocabulario"), "vocabulario", is_list, {"uma lista de textos", "a list of texts"}, problemas);
  if (preparo) config.preparo = preparo->get<std::string>();
  if (vocabulario) config.vocabulario = validate_vocabulario(*vocabulario, problemas);
  // One run covers the three keys, so their problems are copied once and in this order.
  of_maestro([&] {
    if (const auto tipos =
            of_type(valor("tipos"), "tipos", is_list, {"uma lista de tipos", "a list of types"}, problemas)) {
      config.tipos = validate_tipos(*tipos, problemas);
    }
    if (const auto modelo = of_type(valor("maestroModelo"), "maestroModelo", is_model_name,
                                    {"um texto não vazio", "a non-empty text"}, problemas)) {
      // is_model_name has already made sure that something is left after the trim.
      config.maestroModelo = std::string(trim_unicode_whitespace(modelo->get_ref<const std::string&>()));
    }
    // Does not go through of_type: a value of the wrong JSON type gets the same message as an
    // unknown word, with the accepted ones listed.
    if (const auto esforco = valor("maestroEsforco")) {
      if (auto read = json::from_value<Esforco>(*esforco)) {
        config.maestroEsforco = *read;
      } else {
        problemas.push_back(
            texto("maestroEsforco inválido em projeto.json: {} (use \"low\", \"medium\" ou \"high\"; "
                  "ignorado)",
                  "invalid maestroEsforco in projeto.json: {} (use \"low\", \"medium\" or \"high\"; "
                  "ignored)",
                  as_written(*esforco)));
      }
    }
  });

  auto& warnings = config.warnings;
  // is_int64 has let this value through, so reading it cannot overflow; the range 1 to 10 is
  // checked only now.
  if (paralelo) config.paralelo = validate_paralelo(paralelo->get<std::int64_t>(), warnings);
  // A second run for this key: the first checked that it is a list, this one its items. Each run
  // copies only the problems it added, so none appears twice. Refused paths are warnings and are
  // not copied.
  if (copiar) of_preparation([&] { config.copiar = validate_copiar(*copiar, warnings, problemas); });
  config.ditadoMotor = validate_enum<Motor>(
      valor("ditadoMotor"),
      texto("ditadoMotor inválido: use \"mac\" ou \"whisper\"", "invalid ditadoMotor: use \"mac\" or \"whisper\""),
      warnings);
  config.navegador = validate_navegador(valor("navegador"), warnings);
  return config;
}

// Gives the folder's absolute path with links resolved, as UTF-8 text, or the reason why it cannot
// be used. Except for the UTF-8 case, the error carries the path as it was given.
std::expected<std::string, ProjectFolderError> check_project_folder(std::string_view folder) {
  const std::filesystem::path path(folder);
  const auto fail = [&](ProjectFolderError::Kind kind) {
    return std::unexpected(ProjectFolderError{kind, utf8_lossy(folder)});
  };
  std::error_code ec;
  // Follows links, so a link to a folder is accepted and a broken one is missing. A path that
  // cannot be examined, for example below a folder without permission, is reported as missing too.
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) return fail(ProjectFolderError::Kind::Missing);
  if (!std::filesystem::is_directory(status)) return fail(ProjectFolderError::Kind::NotAFolder);
  const auto canonical = std::filesystem::canonical(path, ec);
  // The folder may disappear between the checks above and this call.
  if (ec) return fail(ProjectFolderError::Kind::Missing);
  auto text = plataforma::path_to_text(canonical).string();
  // Checked on the resolved path, because a link with a valid name may lead to a folder whose name
  // is not valid UTF-8.
  if (!is_valid_utf8(text)) {
    return std::unexpected(ProjectFolderError{ProjectFolderError::Kind::NotUtf8, utf8_lossy(text)});
  }
  return text;
}

// The error holds only its kind and the folder, so the text follows the UI language at the time of
// this call.
std::string project_folder_error_text(const ProjectFolderError& error) {
  if (error.kind == ProjectFolderError::Kind::Missing) {
    return texto("A pasta {} não existe mais. Escolha outra.", "The folder {} no longer exists. Pick another one.",
                 error.folder);
  }
  if (error.kind == ProjectFolderError::Kind::NotFound) {
    return texto("A pasta {} não foi encontrada.", "The folder {} was not found.", error.folder);
  }
  if (error.kind == ProjectFolderError::Kind::NotUtf8) {
    return texto("O caminho {} tem caracteres que não são UTF-8 válido. Renomeie a pasta e abra de novo.",
                 "The path {} holds characters that are not valid UTF-8. Rename the folder and open it again.",
                 error.folder);
  }
  // Reached by each kind without a branch above, so a new kind needs its own branch or it will get
  // this text.
  return texto("{} não é uma pasta.", "{} is not a folder.", error.folder);
}

}  // namespace morvik::workspace
