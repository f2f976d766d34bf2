#pragma once
// Attaching to what is typed in a pane: dropped or pasted files, a clipboard
// picture, the screenshot just taken; and taking an attachment back.
#include <chrono>
#include <string>
#include <vector>

#include "core/anexos/area_de_transferencia.hpp"
#include "desktop/anexos/anexos_do_projeto.hpp"

namespace morvik::anexos {

// `anexar_arquivos`: copies the files, all or none, where the pane's go.
Resultado<std::vector<Anexo>> attach_files_to_pane(estado::AppState& st, const std::string& pane,
                                                   const std::vector<std::string>& caminhos);

// `anexar_ultimo_print`: the newest screenshot of the last 600 s.
Resultado<std::vector<Anexo>> attach_last_screenshot(estado::AppState& st, const std::string& pane);

// `anexo_da_area_de_transferencia` over what the clipboard held.
Resultado<std::vector<Anexo>> attach_clipboard_to_pane(estado::AppState& st, const std::string& pane,
                                                       ClipboardContent content);

// `anexo_desfazer`: deletes the copy when it lies in an open project's
// attachments tree; nothing else can be deleted through it.
Resultado<void> undo_attachment(estado::AppState& st, const std::string& caminho);

}  // namespace morvik::anexos
