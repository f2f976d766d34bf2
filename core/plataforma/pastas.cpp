/*
 * Finds the user's folders from the environment and the process's own path and arguments from
 * /proc. The folder lookups rest on absolute_env, so an unset, empty or relative variable counts
 * as missing, and with no usable $HOME to fall back on the result is empty.
 */
#include "core/plataforma/pastas.hpp"

#include <cstdlib>

#include "core/base/arquivos.hpp"

namespace morvik::plataforma {
namespace {

std::optional<std::filesystem::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::filesystem::path path(value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

std::optional<std::filesystem::path> xdg_dir(const char* variable, const char* under_home) {
  if (auto dir = absolute_env(variable)) return dir;
  if (auto home = home_dir()) return *home / under_home;
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> home_dir() { return absolute_env("HOME"); }

std::optional<std::filesystem::path> roaming_app_data_dir() { return xdg_dir("XDG_CONFIG_HOME", ".config"); }

std::optional<std::filesystem::path> local_app_data_dir() { return xdg_dir("XDG_DATA_HOME", ".local/share"); }

std::optional<std::filesystem::path> running_executable() {
  std::error_code ec;
  // The error_code overload turns a failed read into an empty result, not an exception.
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || path.empty()) return std::nullopt;
  return path;
}

std::vector<std::string> own_arguments() {
  std::vector<std::string> args;
  const auto bytes = read_whole_file("/proc/self/cmdline");
  if (!bytes) return args;
  std::string_view rest = *bytes;
  while (!rest.empty()) {
    // Each argument ends in a NUL, so an empty one is kept: "a\0\0b\0" gives "a", "" and "b".
    const auto end = rest.find('\0');
    args.emplace_back(rest.substr(0, end));
    // A last piece without its NUL has been taken whole. Going on would compute npos + 1, which is
    // 0, and the loop would never advance.
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return args;
}

std::optional<std::filesystem::path> pasta_de_dados() {
  auto roaming = roaming_app_data_dir();
  if (!roaming) return std::nullopt;
  return *roaming / "com.morvik.app";
}

}  // namespace morvik::plataforma
