/*
 * Builds the program and argument lists for launching programs and picks the user's shell.
 * Arguments stay separate list entries, so shell_quote is needed just where text is put inside a
 * script. default_shell falls back to user_shell, which turns to login_shell when $SHELL is unset
 * or empty.
 */
#include "core/plataforma/lancamento.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <optional>

#include "core/plataforma/ambiente.hpp"

namespace morvik::plataforma {
namespace {

std::optional<std::string> login_shell() {
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  // A missing entry is not an error to getpwuid_r: it returns 0 and leaves `found` null. The
  // entry's strings lie in `buffer`, hence the copy returned below.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return std::nullopt;
  if (found->pw_shell == nullptr || *found->pw_shell == '\0') return std::nullopt;
  return std::string(found->pw_shell);
}

}  // namespace

LaunchSpec launch_spec(const std::filesystem::path& program, std::vector<std::string> args) {
  return LaunchSpec{program.native(), std::move(args), {}};
}

ShellCommand bash_command(std::string script) {
  return ShellCommand{"bash", {"--noprofile", "--norc", "-c", std::move(script)}};
}

std::string shell_quote(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      // No escape works inside single quotes, so the quote is closed, an escaped one added and a
      // new quote opened: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted.push_back(c);
    }
  }
  quoted.push_back('\'');
  return quoted;
}

ShellCommand default_shell() {
  static std::once_flag probed;
  static std::optional<std::filesystem::path> pwsh;
  // The result, found or not, holds for the life of the process; later changes to PATH are not
  // seen.
  std::call_once(probed, [] { pwsh = find_program("pwsh"); });
  if (pwsh) return ShellCommand{pwsh->native(), {"-NoLogo"}};
  return ShellCommand{user_shell(), {}};
}

std::string user_shell() {
  if (const char* shell = std::getenv("SHELL"); shell != nullptr && *shell != '\0') return shell;
  if (auto shell = login_shell()) return *shell;
  return "/bin/sh";
}

}  // namespace morvik::plataforma
