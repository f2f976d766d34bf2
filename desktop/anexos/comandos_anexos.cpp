/*
 * Connects the attachment commands to their handlers and carries out the two that serve a mission
 * draft. Both draft handlers resolve their destination through one helper, then leave the copying
 * to the shared all-or-none functions with the configured size limit. The handlers for panes are
 * only bound to their command names here.
 */
#include "desktop/anexos/comandos_anexos.hpp"

#include "core/anexos/pastas.hpp"
#include "core/git/gitignore.hpp"
#include "desktop/anexos/anexos_do_painel.hpp"

namespace morvik::anexos {
namespace {

Resultado<AttachmentTarget> draft_target(estado::AppState& st, std::int64_t project) {
  auto folder = open_project_folder(st, project);
  if (!folder) return std::unexpected(folder.error());
  // Runs before anything is copied, so `.morvik/anexos/` is already among the ignored paths when
  // the first draft file appears there.
  git::ensure_project_gitignore(*folder);
  // A drafts path that passes through a symbolic link is refused here, which keeps copies from
  // landing outside the project.
  auto drafts = check_attachment_folder(*folder, attachments_subdir(*folder, destino::Rascunho{}));
  if (!drafts) return std::unexpected(drafts.error());
  return AttachmentTarget{std::move(*drafts), false};
}

}  // namespace

Resultado<std::vector<Anexo>> attach_to_project_draft(estado::AppState& st, std::int64_t project,
                                                      const std::vector<std::string>& caminhos) {
  auto target = draft_target(st, project);
  if (!target) return std::unexpected(target.error());
  return copy_attachments_all_or_none(target->folder, caminhos, false, attachment_max_bytes(st));
}

Resultado<std::vector<Anexo>> attach_clipboard_to_project_draft(estado::AppState& st, std::int64_t project,
                                                                ClipboardContent content) {
  // The target goes in as a function because it is only asked for when there is something to
  // attach: an empty clipboard gives an empty list and creates no folder.
  return attach_clipboard_content(
      std::move(content), [&] { return draft_target(st, project); }, attachment_max_bytes(st));
}

void registrar_comandos_de_anexos(comandos::Comandos& c) {
  using comandos::arg;
  using comandos::estado;
  c.add("missao_anexar", &attach_to_project_draft, estado<estado::AppState>(), arg<std::int64_t>("projetoId"),
        arg<std::vector<std::string>>("caminhos"));
  // Takes the App because the clipboard is read through its window system; the handler behind it
  // receives the content as a plain value.
  c.add(
      "missao_anexar_da_area_de_transferencia",
      [](janela::App& app, estado::AppState& st, std::int64_t project) {
        return attach_clipboard_to_project_draft(st, project, app.windows().read_clipboard());
      },
      comandos::app_handle, estado<estado::AppState>(), arg<std::int64_t>("projetoId"));
  c.add("anexar_arquivos", &attach_files_to_pane, estado<estado::AppState>(), arg<std::string>("painel"),
        arg<std::vector<std::string>>("caminhos"));
  c.add("anexar_ultimo_print", &attach_last_screenshot, estado<estado::AppState>(), arg<std::string>("painel"));
  c.add(
      "anexo_da_area_de_transferencia",
      [](janela::App& app, estado::AppState& st, const std::string& pane) {
        return attach_clipboard_to_pane(st, pane, app.windows().read_clipboard());
      },
      comandos::app_handle, estado<estado::AppState>(), arg<std::string>("painel"));
  c.add("anexo_desfazer", &undo_attachment, estado<estado::AppState>(), arg<std::string>("caminho"));
}

}  // namespace morvik::anexos
