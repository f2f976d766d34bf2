#pragma once
// Where a pane's attachments go: a mission pane's into its mission's folders,
// any other pane's into its project's attachments root.
#include <filesystem>
#include <string>

#include "core/base/erro.hpp"
#include "desktop/anexos/anexos_do_projeto.hpp"
#include "desktop/estado/app_state.hpp"

namespace morvik::anexos {

// The pane's attachment folder, with the project's .gitignore made to keep
// the program's folders out; "painel_sem_projeto" when no open project or
// mission holds the pane. Takes the state's locks one at a time.
Resultado<AttachmentTarget> attachment_target_for_pane(estado::AppState& st, const std::string& pane);

}  // namespace morvik::anexos
