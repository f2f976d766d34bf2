#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/erro.hpp"
#include "desktop/estado/app_state.hpp"

namespace morvik::estado {

// The programs the project's repository names (`git::programas_configurados`)
// while the user has not allowed them as they are now; none once allowed.
// Runs git, then takes the store lock: the caller holds no lock.
Resultado<std::vector<std::string>> programas_retidos(AppState& st, const std::filesystem::path& project);

}  // namespace morvik::estado
