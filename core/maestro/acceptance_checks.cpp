/*
 * Decides whether a verification command calls npx in a project that uses another package manager,
 * and words the refusal in the UI language. The command is cut into segments, each segment into
 * words, and the first word that is not an assignment settles that segment. The task and final
 * checks both end in check_acceptance_npx and differ just in the label they pass.
 */
#include "core/maestro/acceptance_checks.hpp"

#include <fmt/format.h>

#include "core/base/idioma.hpp"
#include "core/base/utf8.hpp"

namespace morvik::maestro {
namespace {

// Byte length of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
std::size_t sequence_length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// Trims the one character at `at`; nothing left means it was white space. length comes back as at
// least 1, which keeps the loop in words_of moving, and it is capped so that a sequence cut short
// at the end of the text is not read past it.
bool is_white_space_at(std::string_view text, std::size_t at, std::size_t& length) {
  length = std::min(sequence_length(static_cast<unsigned char>(text[at])), text.size() - at);
  return trim_unicode_whitespace(text.substr(at, length)).empty();
}

// The words of a segment, split on Unicode white space.
std::vector<std::string_view> words_of(std::string_view segment) {
  std::vector<std::string_view> words;
  std::size_t start = std::string_view::npos;
  for (std::size_t i = 0; i < segment.size();) {
    std::size_t length = 0;
    const bool blank = is_white_space_at(segment, i, length);
    if (blank && start != std::string_view::npos) {
      words.push_back(segment.substr(start, i - start));
      start = std::string_view::npos;
    } else if (!blank && start == std::string_view::npos) {
      start = i;
    }
    i += length;
  }
  if (start != std::string_view::npos) words.push_back(segment.substr(start));
  return words;
}

bool is_assignment(std::string_view word) {
  // Searching from index 1 asks for at least one character before "=": "CI=1" is passed over, but
  // "=x" counts as the command word.
  const std::size_t equals = word.find('=', 1);
  return equals != std::string_view::npos;
}

bool segment_runs_npx(std::string_view segment) {
  for (std::string_view word : words_of(segment)) {
    if (is_assignment(word)) continue;
    // The first word that is no assignment decides, so "echo npx" is not a call. A segment that is
    // empty or holds assignments alone falls through to false.
    return word == "npx";
  }
  return false;
}

}  // namespace

std::string_view package_manager_name(PackageManager manager) {
  switch (manager) {
    case PackageManager::pnpm: return "pnpm";
    case PackageManager::yarn: return "yarn";
    case PackageManager::bun: return "bun";
    // npm leaves the switch for the return below, which also covers a value outside the four
    // cases.
    case PackageManager::npm: break;
  }
  return "npm";
}

std::string_view package_manager_commands(PackageManager manager) {
  switch (manager) {
    case PackageManager::pnpm: return "`pnpm exec`/`pnpm`";
    case PackageManager::yarn: return "`yarn`";
    case PackageManager::bun: return "`bunx`/`bun`";
    case PackageManager::npm: break;
  }
  return "`npm`/`npx`";
}

std::optional<std::string> check_acceptance_npx(std::string_view command, std::optional<PackageManager> manager,
                                                std::string_view label) {
  if (!manager || *manager == PackageManager::npm) return std::nullopt;
  std::size_t start = 0;
  bool refused = false;
  while (!refused && start <= command.size()) {
    // Cuts at single characters, so "a && npx b" gives "a ", an empty segment without words, and "
    // npx b". Quotes are not looked at: a separator inside them cuts as well.
    const std::size_t end = std::min(command.find_first_of("&;|", start), command.size());
    refused = segment_runs_npx(command.substr(start, end - start));
    start = end + 1;
  }
  if (!refused) return std::nullopt;
  return fmt::format(fmt::runtime(tr("{}: o aceite `{}` usa npx, mas este projeto usa {}; use {} no lugar de `npx`",
                                     "{}: verification command `{}` uses npx, but this project uses {}; use {} "
                                     "instead of `npx`")),
                     label, command, package_manager_name(*manager), package_manager_commands(*manager));
}

std::optional<std::string> check_task_acceptance_commands(const std::vector<RawTask>& tarefas,
                                                          std::optional<PackageManager> manager) {
  for (const RawTask& task : tarefas) {
    // A task without a command has nothing to refuse, and the search ends at the first refusal, so
    // later ones go unreported.
    if (!task.aceite) continue;
    const std::string label = fmt::format(fmt::runtime(tr("tarefa {}", "task {}")), task.id);
    if (auto refusal = check_acceptance_npx(*task.aceite, manager, label)) return refusal;
  }
  return std::nullopt;
}

std::optional<std::string> check_final_acceptance_command(std::string_view command,
                                                          std::optional<PackageManager> manager) {
  return check_acceptance_npx(command, manager, tr("aceite final", "final verification"));
}

}  // namespace morvik::maestro
