#pragma once
// Attaching files to a mission request not created yet: they are copied into
// the project's drafts folder, from where the new mission takes them.
#include <cstdint>
#include <string>
#include <vector>

#include "core/anexos/area_de_transferencia.hpp"
#include "desktop/anexos/anexos_do_projeto.hpp"
#include "desktop/comandos/comandos.hpp"

namespace morvik::anexos {

// `missao_anexar`: copies the files, all or none, into the drafts folder of
// the open project.
Resultado<std::vector<Anexo>> attach_to_project_draft(estado::AppState& st, std::int64_t project,
                                                      const std::vector<std::string>& caminhos);

// `missao_anexar_da_area_de_transferencia` over what the clipboard held:
// files as `attach_to_project_draft`, a picture saved as "print.png",
// anything else nothing.
Resultado<std::vector<Anexo>> attach_clipboard_to_project_draft(estado::AppState& st, std::int64_t project,
                                                                ClipboardContent content);

// `missao_anexar` on the task pool, the clipboard one on the UI thread.
void registrar_comandos_de_anexos(comandos::Comandos& comandos);

}  // namespace morvik::anexos
