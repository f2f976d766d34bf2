/*
 * Carries out the pane commands by joining the application state to the copying routines: an
 * attaching call finds the pane's target and the size limit and passes them on. A screenshot goes
 * through the same call as ordinary files, as a list of one. Undo works the other way, from a file
 * path to the open project that holds it.
 */
#include "desktop/anexos/anexos_do_painel.hpp"

#include <system_error>

#include <fmt/format.h>

#include "core/anexos/pastas.hpp"
#include "core/anexos/prints.hpp"
#include "core/base/idioma.hpp"
#include "core/plataforma/pastas.hpp"
#include "desktop/anexos/alvo_do_painel.hpp"

namespace morvik::anexos {

Resultado<std::vector<Anexo>> attach_files_to_pane(estado::AppState& st, const std::string& pane,
                                                   const std::vector<std::string>& caminhos) {
  auto target = attachment_target_for_pane(st, pane);
  if (!target) return std::unexpected(target.error());
  return copy_attachments_all_or_none(target->folder, caminhos, target->agent_pane, attachment_max_bytes(st));
}

Resultado<std::vector<Anexo>> attach_last_screenshot(estado::AppState& st, const std::string& pane) {
  const auto not_found = [] {
    return falha(std::string(tr("pasta de prints não encontrada", "screenshots folder not found")));
  };
  const auto home = plataforma::home_dir();
  if (!home) return not_found();
  const auto folder = screenshots_folder(*home);
  std::error_code error;
  // With an error code a missing or unreadable folder reads as false instead of throwing.
  if (!std::filesystem::is_directory(folder, error)) return not_found();
  const auto screenshot = newest_recent_screenshot(folder, std::chrono::system_clock::now());
  if (!screenshot) return falha(std::string(tr("nenhum print recente", "no recent screenshot")));
  return attach_files_to_pane(st, pane, {screenshot->string()});
}

Resultado<std::vector<Anexo>> attach_clipboard_to_pane(estado::AppState& st, const std::string& pane,
                                                       ClipboardContent content) {
  // The target is passed as a function so that a clipboard with nothing to attach gives an empty
  // list even for an unknown pane.
  return attach_clipboard_content(
      std::move(content), [&] { return attachment_target_for_pane(st, pane); }, attachment_max_bytes(st));
}

Resultado<void> undo_attachment(estado::AppState& st, const std::string& caminho) {
  // The paths are copied so that the workspace lock is not held while a file is deleted.
  std::vector<std::filesystem::path> projects;
  {
    auto ws = st.workspace.lock();
    for (const auto& tab : ws->tabs) projects.push_back(tab.path);
  }
  for (const auto& project : projects) {
    if (!is_attachment_path(project, caminho)) continue;
    // The first project whose tree holds the path settles the matter: a failed deletion is
    // reported and no other project is tried.
    auto removed = remove_attachment(project, caminho);
    if (removed) return {};
    return falha(
        fmt::format(fmt::runtime(tr("não foi possível apagar o anexo: {}", "could not delete the attachment: {}")),
                    removed.error().texto));
  }
  return falha(std::string(tr("só é possível desfazer anexos do Morvik", "only Morvik attachments can be undone")));
}

}  // namespace morvik::anexos
