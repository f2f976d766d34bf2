#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/maestro/mission_event.hpp"

// The small files through which a task's agent, the preparation script and
// the acceptance run report back, inside the `.morvik` folder of a worktree.
// Each `worktree` is a mission's, reached from its project (see
// estado::WorktreeGuardado::da_missao): one a link leads to counts as none.
namespace morvik::missoes {

using maestro::TaskResultStatus;

inline constexpr std::string_view kPreparoOk = ".morvik/preparo.ok";
inline constexpr std::string_view kTarefaJson = ".morvik/tarefa.json";
inline constexpr std::string_view kAceiteSaida = ".morvik/aceite.saida";
inline constexpr std::string_view kAceiteCodigo = ".morvik/aceite.codigo";
// Written as the acceptance run starts; with the code, written as it ends,
// it bounds what the run wrote.
inline constexpr std::string_view kAceiteInicio = ".morvik/aceite.inicio";
// Each acceptance run keeps a copy of both marks here, as "<n>.inicio" as it
// starts and "<n>.fim" as it ends, so what every run wrote stays known after
// the next one started; a start with no end is a run under way.
inline constexpr std::string_view kAceitesAnteriores = ".morvik/aceites";
inline constexpr std::string_view kMarcaDoInicio = ".inicio";
inline constexpr std::string_view kMarcaDoFim = ".fim";
inline constexpr std::string_view kConsolidacaoJson = ".morvik/consolidacao.json";
inline constexpr std::string_view kMorvikGitignore = ".morvik/.gitignore";
// The one file under ".morvik" a repository commits on purpose.
inline constexpr std::string_view kProjetoJson = ".morvik/projeto.json";

// ".morvik" or its former name ".zandoreth", or anything under either.
bool is_morvik_path(std::string_view path);

struct TaskResult {
  TaskResultStatus status = TaskResultStatus::pronta;
  std::string resumo{};  // as written

  bool operator==(const TaskResult&) const = default;
};

// No result yet: the file is missing, unreadable, or its JSON is cut short
// (the agent may still be writing it). Unreadable, it says why, which is
// what an agent that ended without a readable result is failed for.
struct ResultAbsent {
  std::optional<std::string> ilegivel{};  // in the UI language

  bool operator==(const ResultAbsent&) const = default;
};
struct ResultInvalid {
  std::string texto;  // in the UI language

  bool operator==(const ResultInvalid&) const = default;
};
using TaskResultRead = std::variant<ResultAbsent, TaskResult, ResultInvalid>;

struct ConsolidationResult {
  bool pronta = false;
  std::string resumo{};  // trimmed

  bool operator==(const ConsolidationResult&) const = default;
};
using ConsolidationResultRead = std::variant<ResultAbsent, ConsolidationResult, ResultInvalid>;

TaskResultRead read_task_result(const std::filesystem::path& worktree);
Resultado<TaskResult> parse_task_result(std::string_view text);
ConsolidationResultRead read_consolidation_result(const std::filesystem::path& worktree);

// The acceptance command's exit code; none when the file is missing or is
// not one signed 32-bit decimal number.
std::optional<std::int32_t> read_acceptance_exit_code(const std::filesystem::path& worktree);
// Whether the acceptance command printed nothing but white space, control
// characters and "^D"; false when the output file cannot be read.
bool acceptance_output_is_blank(const std::filesystem::path& worktree);

// Whether the worktree holds the report file (never through a link); any
// error counts as absent.
bool file_present(const std::filesystem::path& worktree, std::string_view file);

// Removes a report file before its writer runs again; a missing file or a
// failure leaves nothing to do (a stale file is judged by its reader).
void discard_file(const std::filesystem::path& worktree, std::string_view file);

// The six system files of a worktree (`.morvik/.gitignore` included).
bool is_internal_task_file(std::string_view path);
// False only for the five files the system and agents write while working.
bool is_not_working_file(std::string_view path);

// What is never committed from a task's worktree: four of the system's files,
// then the project's `copiar` entries without leading "./" or trailing "/".
std::vector<std::string> task_excluded_paths(const std::filesystem::path& project);

}  // namespace morvik::missoes
