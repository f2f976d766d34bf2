#include "core/agents/projeto_exemplo.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "core/base/idioma.hpp"
#include "core/base/last_error.hpp"
#include "core/base/log.hpp"
#include "core/plataforma/ambiente.hpp"
#include "core/plataforma/executar.hpp"

namespace morvik::agents {
namespace {

std::string_view readme_text() {
  return tr(
      "# Projeto de exemplo\n\nEsta pasta foi criada pelo Morvik para você experimentar um assistente de IA.\n\n"
      "Abra um painel e peça algo simples, por exemplo: \"explique o que há nesta pasta\".\n",
      "# Example project\n\nThis folder was created by Morvik so you can try an AI assistant.\n\n"
      "Open a pane and ask for something simple, for example: \"explain what is in this folder\".\n");
}

std::filesystem::path candidate(const std::filesystem::path& base, int number) {
  return base / (number == 1 ? std::string("exemplo") : fmt::format("exemplo-{}", number));
}

// mkdir itself decides whether the name is free, so a name taken between a
// check and the creation (or by a dangling link) is skipped, never reused.
std::expected<std::filesystem::path, std::error_code> create_fresh_folder(const std::filesystem::path& base) {
  for (int number = 1;; ++number) {
    auto folder = candidate(base, number);
    if (::mkdir(folder.c_str(), 0777) == 0) return folder;
    if (errno != EEXIST) return std::unexpected(last_error());
  }
}

std::error_code write_readme(const std::filesystem::path& folder) {
  const auto text = readme_text();
  std::ofstream out(folder / "README.md", std::ios::binary | std::ios::trunc);
  if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (out) out.close();
  if (!out) return os_error(errno != 0 ? errno : EIO);
  return {};
}

// Signs the sample's commits for a user who never told git who they are, so
// that a mission can run in it at once: its agents and its merges commit there.
constexpr std::string_view kOwnName = "Morvik";
constexpr std::string_view kOwnEmail = "morvik@localhost";

bool has_git_identity(const std::filesystem::path& git, const plataforma::RunOptions& options) {
  for (const char* ident : {"GIT_AUTHOR_IDENT", "GIT_COMMITTER_IDENT"}) {
    const auto asked = plataforma::run_program(git, {"-c", "user.useConfigOnly=true", "var", ident}, options);
    if (!asked || asked->exit_code != 0) return false;
  }
  return true;
}

bool run_git(const std::filesystem::path& git, const std::vector<std::string>& args,
             const plataforma::RunOptions& options) {
  const auto ran = plataforma::run_program(git, args, options);
  if (ran && ran->exit_code == 0) return true;
  log::warn("app_lib::exemplo", "projeto de exemplo: git {} falhou: {}", fmt::join(args, " "),
            ran ? ran->err : ran.error().texto);
  return false;
}

// A repository whose first commit holds the README. An example without git
// still opens: git is only what missions need.
void init_repository(const std::filesystem::path& folder) {
  const auto git = plataforma::find_program("git");
  if (!git) return;
  plataforma::RunOptions options;
  options.cwd = folder;
  if (!run_git(*git, {"init", "-q"}, options) || !run_git(*git, {"add", "README.md"}, options)) return;
  // In the sample's own configuration only: no other repository of the user's changes.
  if (!has_git_identity(*git, options) && (!run_git(*git, {"config", "user.name", std::string(kOwnName)}, options) ||
                                           !run_git(*git, {"config", "user.email", std::string(kOwnEmail)}, options))) {
    return;
  }
  // Nothing of the user's may stop or hold up this commit: no hook, no key to unlock.
  (void)run_git(
      *git,
      {"commit", "-q", "--no-verify", "--no-gpg-sign", "-m", std::string(tr("Projeto de exemplo", "Sample project"))},
      options);
}

}  // namespace

std::expected<std::filesystem::path, std::error_code> create_example_project(const std::filesystem::path& base) {
  std::error_code error;
  std::filesystem::create_directories(base, error);
  if (error) return std::unexpected(error);
  auto folder = create_fresh_folder(base);
  if (!folder) return folder;
  if (const auto written = write_readme(*folder)) return std::unexpected(written);
  init_repository(*folder);
  return folder;
}

}  // namespace morvik::agents
