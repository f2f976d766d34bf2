#include "core/workspace/projeto_json_update.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <mutex>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/base/idioma.hpp"
#include "core/base/json.hpp"
#include "core/base/pasta_guardada.hpp"
#include "core/base/utf8.hpp"
#include "core/workspace/projeto_json.hpp"

namespace morvik::workspace {
namespace {

namespace fs = std::filesystem;

// The updates come from several worker threads; each reads, changes and
// rewrites the whole file, so two of one project at once would lose one of
// the changes. Projects share a stripe now and then, which only serialises
// them.
std::mutex& project_lock(const fs::path& project) {
  static std::array<std::mutex, 16> stripes;
  std::error_code ec;
  fs::path key = fs::weakly_canonical(project, ec);
  if (ec) key = fs::absolute(project, ec).lexically_normal();
  return stripes[std::hash<std::string>{}(key.native()) % stripes.size()];
}

using Document = std::map<std::string, nlohmann::json>;

// The file's document; a file that does not exist is an empty one. When the
// file cannot be read, the update stops rather than drop its keys.
Resultado<Document> read_document(const fs::path& project) {
  auto bytes = read_project_json_text(project);
  if (!bytes) return std::unexpected(bytes.error());
  if (!*bytes) return Document{};
  auto document = json::from_text<Document>(**bytes);
  if (!document) {
    return falha(std::string(tr("projeto.json inválido: ", "invalid projeto.json: ")) + document.error().texto);
  }
  return document;
}

// A record as the untyped value of its own JSON form.
template <class T>
nlohmann::json as_value(const T& record) {
  return *json::parse(json::to_text(record));
}

// Reads the document, lets `change` edit it and writes it back unless
// `change` answers that it changed nothing; whether it was written.
Resultado<bool> update_project_json(const fs::path& project, const std::function<bool(Document&)>& change) {
  std::lock_guard lock(project_lock(project));
  auto document = read_document(project);
  if (!document) return std::unexpected(document.error());
  const Document before = *document;
  if (!change(*document)) return false;
  // A save of what the file already holds leaves its text as the user wrote
  // it; only the former folder's file is moved whatever it holds.
  if (*document == before && project_json_path(project) == project / ".morvik/projeto.json") return false;

  // Made beneath the project without following a link, so a ".morvik" the
  // repository committed as a link gets no file of ours in its target.
  const auto could_not_create = [](const Erro& error) {
    return falha(std::string(tr("não foi possível criar .morvik: ", "could not create .morvik: ")) + error.texto);
  };
  auto root = PastaGuardada::abrir(project);
  if (!root) return could_not_create(root.error());
  if (auto created = root->criar_pastas(".morvik"); !created) return could_not_create(created.error());

  std::string text = json::to_pretty_text(*document);
  text += '\n';
  if (auto written = root->gravar_se_mudou(".morvik/projeto.json", text); !written) {
    return falha(std::string(tr("não foi possível gravar projeto.json: ", "could not write projeto.json: ")) +
                 written.error().texto);
  }
  return true;
}

Resultado<void> discard_flag(const Resultado<bool>& updated) {
  if (!updated) return std::unexpected(updated.error());
  return {};
}

template <class T>
void set_or_remove(Document& document, const std::string& key, const std::optional<T>& value) {
  if (value) {
    document.insert_or_assign(key, as_value(*value));
  } else {
    document.erase(key);
  }
}

// What the reader takes from a list's items, as in load_project_json; the
// settings shown to the user are made of these, and only these are theirs to
// replace. Asked of each item in order, since a type whose name an earlier
// one bears does not read.
using ReadsItem = std::function<bool(const nlohmann::json&)>;

ReadsItem reads_as_task_type() {
  return [taken = std::vector<TipoTarefa>{}](const nlohmann::json& item) mutable {
    auto tipo = json::from_value<TipoTarefa>(item);
    if (!tipo) return false;
    tipo->nome = std::string(trim_unicode_whitespace(tipo->nome));
    if (tipo->nome.empty()) return false;
    if (std::ranges::any_of(taken, [&](const TipoTarefa& t) { return task_type_name_matches(t, tipo->nome); })) {
      return false;
    }
    taken.push_back(std::move(*tipo));
    return true;
  };
}
ReadsItem reads_as_word() {
  return [](const nlohmann::json& item) { return item.is_string() && !item.get_ref<const std::string&>().empty(); };
}
bool reads_as_model(const nlohmann::json& value) {
  return value.is_string() && !trim_unicode_whitespace(value.get_ref<const std::string&>()).empty();
}
template <class T>
bool reads_as(const nlohmann::json& value) {
  return json::from_value<T>(value).has_value();
}

// Whether an item that read gives the reader this very value, so that it can
// stay as written.
bool reads_the_same(const nlohmann::json& item, const TipoTarefa& tipo) {
  auto read = json::from_value<TipoTarefa>(item);
  if (!read) return false;
  read->nome = std::string(trim_unicode_whitespace(read->nome));
  return *read == tipo;
}
bool reads_the_same(const nlohmann::json& item, const std::string& word) { return item == word; }

// The list the user saved takes the places of the items that read, in order,
// the rest following at the end; the items that did not read stay where they
// are. A value that is no list was not shown as one, and the list replaces it.
template <class T>
void replace_read_items(Document& document, const std::string& key, const std::vector<T>& items, ReadsItem reads) {
  const auto found = document.find(key);
  if (found == document.end() || !found->second.is_array()) {
    document.insert_or_assign(key, as_value(items));
    return;
  }
  nlohmann::json merged = nlohmann::json::array();
  auto next = items.begin();
  for (nlohmann::json& item : found->second) {
    if (!reads(item)) {
      merged.push_back(std::move(item));
    } else if (next != items.end()) {
      merged.push_back(reads_the_same(item, *next) ? std::move(item) : as_value(*next));
      ++next;
    }
  }
  for (; next != items.end(); ++next) merged.push_back(as_value(*next));
  found->second = std::move(merged);
}

// The value as the reader takes it from the file.
template <class T>
std::optional<T> as_read(const nlohmann::json& value) {
  auto read = json::from_value<T>(value);
  if (!read) return std::nullopt;
  return std::move(*read);
}
template <>
std::optional<std::string> as_read(const nlohmann::json& value) {
  if (!reads_as_model(value)) return std::nullopt;
  return std::string(trim_unicode_whitespace(value.get_ref<const std::string&>()));
}

// None removes a value that read; one that did not was shown as none, so the
// file keeps it. A value the reader takes as the one saved stays as written.
template <class T>
void set_or_remove_read(Document& document, const std::string& key, const std::optional<T>& value,
                        bool (*reads)(const nlohmann::json&)) {
  const auto found = document.find(key);
  if (found != document.end() && !reads(found->second)) {
    if (value) document.insert_or_assign(key, as_value(*value));
    return;
  }
  if (found != document.end() && value && as_read<T>(found->second) == value) return;
  set_or_remove(document, key, value);
}

}  // namespace

Resultado<void> save_project_dictation(const fs::path& project, const std::vector<std::string>& vocabulario,
                                       std::optional<Motor> motor) {
  return discard_flag(update_project_json(project, [&](Document& document) {
    replace_read_items(document, "vocabulario", vocabulario, reads_as_word());
    set_or_remove_read(document, "ditadoMotor", motor, reads_as<Motor>);
    return true;
  }));
}

Resultado<void> save_project_browser(const fs::path& project, const ConfigNavegador& navegador) {
  if (!is_valid_browser_url(navegador.url)) {
    return falha(tr("URL inválida: use http:// ou https:// e sem espaços",
                    "Invalid URL: use http:// or https:// with no spaces"));
  }
  return discard_flag(update_project_json(project, [&](Document& document) {
    document.insert_or_assign("navegador", as_value(navegador));
    return true;
  }));
}

Resultado<void> save_project_maestro(const fs::path& project, const std::vector<TipoTarefa>& tipos,
                                     const std::optional<std::string>& modelo, std::optional<Esforco> esforco) {
  return discard_flag(update_project_json(project, [&](Document& document) {
    replace_read_items(document, "tipos", tipos, reads_as_task_type());
    set_or_remove_read(document, "maestroModelo", modelo, reads_as_model);
    set_or_remove_read(document, "maestroEsforco", esforco, reads_as<Esforco>);
    return true;
  }));
}

Resultado<bool> resolve_project_models(const fs::path& project, AgentKind global_maestro, const ResolveModel& resolve) {
  return update_project_json(project, [&](Document& document) {
    bool changed = false;
    const auto replace = [&](nlohmann::json& value, const std::string& modelo, AgentKind agente) {
      std::string resolved = resolve(agente, modelo);
      if (resolved == modelo) return;
      value = std::move(resolved);
      changed = true;
    };
    if (const auto tipos = document.find("tipos"); tipos != document.end() && tipos->second.is_array()) {
      const ReadsItem reads = reads_as_task_type();
      for (nlohmann::json& item : tipos->second) {
        if (!reads(item)) continue;
        const auto tipo = json::from_value<TipoTarefa>(item);
        if (!tipo->modelo) continue;
        // A type may be written as the list of its fields, the model fourth.
        replace(item.is_object() ? item["modelo"] : item[3], *tipo->modelo, tipo->agente);
      }
    }
    if (const auto modelo = document.find("maestroModelo");
        modelo != document.end() && reads_as_model(modelo->second)) {
      AgentKind maestro = global_maestro;
      if (const auto own = document.find("maestro"); own != document.end()) {
        if (auto kind = json::from_value<AgentKind>(own->second)) maestro = *kind;
      }
      const std::string trimmed(trim_unicode_whitespace(modelo->second.get_ref<const std::string&>()));
      replace(modelo->second, trimmed, maestro);
    }
    return changed;
  });
}

}  // namespace morvik::workspace
