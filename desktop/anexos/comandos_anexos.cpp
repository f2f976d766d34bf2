#include "desktop/anexos/comandos_anexos.hpp"

#include <chrono>

#include "core/anexos/pastas.hpp"
#include "core/git/gitignore.hpp"

namespace morvik::anexos {
namespace {

Resultado<std::filesystem::path> draft_folder(estado::AppState& st, std::int64_t project) {
  auto folder = open_project_folder(st, project);
  if (!folder) return std::unexpected(folder.error());
  git::ensure_project_gitignore(*folder);
  return attachments_subdir(*folder, destino::Rascunho{});
}

}  // namespace

Resultado<std::vector<Anexo>> attach_to_project_draft(estado::AppState& st, std::int64_t project,
                                                      const std::vector<std::string>& caminhos) {
  auto folder = draft_folder(st, project);
  if (!folder) return std::unexpected(folder.error());
  return copy_attachments_all_or_none(*folder, caminhos, false, attachment_max_bytes(st));
}

Resultado<std::vector<Anexo>> attach_clipboard_to_project_draft(estado::AppState& st, std::int64_t project,
                                                                ClipboardContent content) {
  if (auto* files = std::get_if<clipboard::Files>(&content)) {
    if (files->paths.empty()) return std::vector<Anexo>{};
    std::vector<std::string> caminhos;
    for (const auto& path : files->paths) caminhos.push_back(path.string());
    return attach_to_project_draft(st, project, caminhos);
  }
  auto* image = std::get_if<clipboard::Image>(&content);
  if (image == nullptr) return std::vector<Anexo>{};
  auto folder = draft_folder(st, project);
  if (!folder) return std::unexpected(folder.error());
  auto saved =
      save_bytes_as_attachment(image->png, "print.png", *folder, std::chrono::system_clock::now(), attachment_max_bytes(st));
  if (!saved) return std::unexpected(saved.error());
  return std::vector<Anexo>{attachment_reference(*saved, false)};
}

void registrar_comandos_de_anexos(comandos::Comandos& c) {
  using comandos::arg;
  using comandos::estado;
  c.add("missao_anexar", &attach_to_project_draft, estado<estado::AppState>(), arg<std::int64_t>("projetoId"),
        arg<std::vector<std::string>>("caminhos"));
  c.add(
      "missao_anexar_da_area_de_transferencia",
      [](janela::App& app, estado::AppState& st, std::int64_t project) {
        return attach_clipboard_to_project_draft(st, project, app.windows().read_clipboard());
      },
      comandos::app_handle, estado<estado::AppState>(), arg<std::int64_t>("projetoId"));
}

}  // namespace morvik::anexos
