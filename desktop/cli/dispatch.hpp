#pragma once
#include <optional>
#include <string>
#include <vector>

namespace morvik::cli {

// Decides from the first argument alone whether this process is a headless
// tool. Runs the whole mode and returns its exit code, or nothing when the
// desktop application must start. Prints nothing itself. "--zd-verificar"
// alone checks that the desktop start can load its library (see
// `check_desktop_start`).
std::optional<int> cli_dispatch(const std::vector<std::string>& args);

}  // namespace morvik::cli
