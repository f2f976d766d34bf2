#pragma once
// The acceptance commands the user may rewrite after the plan: a task's while
// it is in review, and the mission's final one at any time.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/base/erro.hpp"
#include "core/store/store.hpp"
#include "desktop/estado/missao_aberta.hpp"

namespace morvik::missoes {

// Stores the trimmed command as the task's acceptance; nothing runs and the
// task's state stays.
Resultado<void> set_task_acceptance(store::Store& store, estado::OpenMission& mission, std::uint32_t task,
                                    std::string_view command);

Resultado<void> set_final_acceptance(store::Store& store, estado::OpenMission& mission, std::string_view command);

// The trimmed command when it is not blank and fits the project's package
// manager; else why not.
Resultado<std::string> check_final_acceptance_text(const std::filesystem::path& project, std::string_view text);

}  // namespace morvik::missoes
