#pragma once
#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/base/erro.hpp"
#include "core/base/pasta_guardada.hpp"
#include "core/git/processo.hpp"

namespace morvik::git {

using Args = std::vector<std::string>;

// A git call ready to run: the whole argv, the environment it adds, and the
// operation's own arguments, which are what error messages show.
struct GitCommand {
  std::vector<std::string> argv;
  EnvOverrides env;
  Args args;
  // Set when the call must not run: a program of the repository's that
  // nothing can hold back, or one whose list could not be read. Every way
  // of running the call answers with it instead.
  std::optional<Erro> recusa{};
  // The held clean filters the call requires (`Retencao`): git failing on
  // one of them is the hold refusing to store a file unfiltered.
  std::vector<std::string> filtros_exigidos{};
  // The user's own clean filters the barrier makes required: git failing on
  // one of them is the barrier keeping it from starting.
  std::vector<std::string> filtros_do_usuario_exigidos{};
  // The kernel's barrier the call runs in (`barreira.hpp`); null: none.
  std::shared_ptr<const plataforma::Confinamento> barreira{};
  // The settings of the user's own configuration whose programs run in the
  // barrier: a failure the barrier made names them.
  std::vector<std::string> ajustes_do_usuario{};
  // Past it git is stopped and the call fails saying so: git may wait
  // forever on what a repository names (an include that is a FIFO, a file
  // system that does not answer).
  std::chrono::milliseconds prazo = kPrazoDeTrabalho;
};

// "git -c safe.bareRepository=explicit -c core.fsmonitor=false -C <folder>
// <args...>": the folder reaches git byte for byte; nothing is split, expanded
// or quoted. A repository's content is outside input, so git never takes a
// folder laid out as a git folder inside it for a repository of its own, and
// never starts the fsmonitor program a copied .git/config names: git runs that
// on every index refresh (status, diff, merge, commit), not only on polls.
// Every other program the repository names (filters, hooks, signing) is held
// back in its environment until the user allowed it (`retencao_de_programas`),
// which lists them first, or the call is refused when one cannot be held: a
// rev-parse or a "config --get" alone, which start none, skip that. No call fetches: the
// environment allows git no transport and no lazy fetch of a partial clone's
// missing objects, so no remote's program (upload-pack, ssh, ext::) starts.
// Until the user allowed those programs the call runs in the kernel's
// barrier (`barreira.hpp`), which lets it write only inside the repository
// and in the folders `entregues` holds (a worktree Morvik makes, and the
// folder one is removed from), with an environment that leaves out the
// window's ways out (`ambiente_confinado.hpp`).
GitCommand guarded_git_command(const std::filesystem::path& folder, Args args,
                               std::vector<PastaGuardada> entregues = {});
// guarded_git_command with "-c core.longpaths=true" first: every call Morvik
// makes on a repository's content.
GitCommand git_command(const std::filesystem::path& folder, Args args, std::vector<PastaGuardada> entregues = {});

// Comes before revisions taken from git's output or a stored record, so a
// branch named "-x" is read as a name, never as an option.
inline constexpr char kEndOfOptions[] = "--end-of-options";

// "diff" with the switches that keep it from running the programs a
// repository's config or attributes name (diff.external, textconv drivers),
// then `rest`.
Args diff_args(Args rest);

// Output text (lossy UTF-8, untrimmed) when git exits 0; otherwise
// "git <args> falhou: <trimmed stderr>", or the start failure.
Resultado<std::string> run_git(const GitCommand& command);

// Starts git and returns its raw outcome, for callers that judge the exit
// status themselves. Only a start failure is an error, and the hold's refusal
// (kind `recusado`): the call's own, or git stopping where it would have
// stored a file a held clean filter applies to.
Resultado<ProcessOutput> launch_git(const GitCommand& command);

// Whether git exits 0; a git that cannot start counts as not.
bool git_succeeds(const std::filesystem::path& folder, Args args);
// run_git for a call whose output nobody reads.
Resultado<void> run_git_for_effect(const std::filesystem::path& folder, Args args);

// The same call as run_git with the error as plain text; a git that cannot be
// started gives the system's message alone.
Resultado<std::string> git_run(const std::filesystem::path& folder, Args args);

// "não foi possível executar o git: <system error>".
std::string spawn_failure_text(std::string_view cause);
// Whether the error is that text: git could not be started.
bool is_spawn_failure(const Erro& erro);
// "git <args> falhou: <stderr>", stderr decoded lossily and trimmed.
std::string git_failure_text(const Args& args, std::string_view err);
// A folder as messages show it.
std::string folder_text(const std::filesystem::path& folder);

}  // namespace morvik::git
