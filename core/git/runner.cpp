#include "core/git/runner.hpp"

#include <fmt/format.h>

#include <utility>

#include "core/base/erro_texto.hpp"
#include "core/base/idioma.hpp"
#include "core/base/utf8.hpp"

namespace morvik::git {
namespace {

std::string joined(const Args& args) {
  std::string text;
  for (const auto& arg : args) {
    if (!text.empty()) text += ' ';
    text += arg;
  }
  return text;
}

}  // namespace

GitCommand git_command(const std::filesystem::path& folder, Args args) {
  GitCommand command;
  command.argv = {"git", "-c", "core.longpaths=true", "-C", folder.native()};
  command.argv.insert(command.argv.end(), args.begin(), args.end());
  command.args = std::move(args);
  return command;
}

std::string spawn_failure_text(std::error_code erro) {
  return fmt::format(fmt::runtime(tr("não foi possível executar o git: {}", "could not run git: {}")),
                     erro_io_para_texto(erro));
}

std::string git_failure_text(const Args& args, std::string_view err) {
  return fmt::format(fmt::runtime(tr("git {} falhou: {}", "git {} failed: {}")), utf8_lossy(joined(args)),
                     trim_unicode_whitespace(utf8_lossy(err)));
}

std::string folder_text(const std::filesystem::path& folder) { return utf8_lossy(folder.native()); }

Resultado<ProcessOutput> launch_git(const GitCommand& command) {
  auto output = run_captured(command.argv, command.env);
  if (!output) return falha(spawn_failure_text(output.error()));
  return std::move(*output);
}

Resultado<std::string> run_git(const GitCommand& command) {
  auto output = launch_git(command);
  if (!output) return std::unexpected(output.error());
  if (output->status != 0) return falha(git_failure_text(command.args, output->err));
  return utf8_lossy(output->out);
}

bool git_succeeds(const std::filesystem::path& folder, Args args) {
  const auto output = run_captured(git_command(folder, std::move(args)).argv);
  return output && output->status == 0;
}

Resultado<void> run_git_for_effect(const std::filesystem::path& folder, Args args) {
  const auto output = run_git(git_command(folder, std::move(args)));
  if (!output) return std::unexpected(output.error());
  return {};
}

std::expected<std::string, std::string> git_run(const std::filesystem::path& folder, Args args) {
  const GitCommand command = git_command(folder, std::move(args));
  auto output = run_captured(command.argv, command.env);
  if (!output) return std::unexpected(erro_io_para_texto(output.error()));
  if (output->status != 0) return std::unexpected(git_failure_text(command.args, output->err));
  return utf8_lossy(output->out);
}

}  // namespace morvik::git
