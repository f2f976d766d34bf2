#include "core/workspace/projeto_json_update.hpp"

#include <array>
#include <functional>
#include <map>
#include <mutex>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/base/idioma.hpp"
#include "core/base/json.hpp"
#include "core/base/pasta_guardada.hpp"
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

Resultado<void> update_project_json(const fs::path& project, const std::function<void(Document&)>& change) {
  std::lock_guard lock(project_lock(project));
  auto document = read_document(project);
  if (!document) return std::unexpected(document.error());
  change(*document);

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

}  // namespace

Resultado<void> save_project_dictation(const fs::path& project, const std::vector<std::string>& vocabulario,
                                       std::optional<Motor> motor) {
  return update_project_json(project, [&](Document& document) {
    document.insert_or_assign("vocabulario", as_value(vocabulario));
    set_or_remove(document, "ditadoMotor", motor);
  });
}

Resultado<void> save_project_browser(const fs::path& project, const ConfigNavegador& navegador) {
  if (!is_valid_browser_url(navegador.url)) {
    return falha(tr("URL inválida: use http:// ou https:// e sem espaços",
                    "Invalid URL: use http:// or https:// with no spaces"));
  }
  return update_project_json(project,
                             [&](Document& document) { document.insert_or_assign("navegador", as_value(navegador)); });
}

Resultado<void> save_project_maestro(const fs::path& project, const std::vector<TipoTarefa>& tipos,
                                     const std::optional<std::string>& modelo, std::optional<Esforco> esforco) {
  return update_project_json(project, [&](Document& document) {
    document.insert_or_assign("tipos", as_value(tipos));
    set_or_remove(document, "maestroModelo", modelo);
    set_or_remove(document, "maestroEsforco", esforco);
  });
}

}  // namespace morvik::workspace
