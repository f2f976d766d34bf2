/*
 * Finds the project, mission and task a folder belongs to by comparing path texts. Three passes
 * run from the most to the least specific, and the first that finds something decides: the
 * recorded worktrees, the worktrees areas below the projects, then the project folders. Every path
 * loses its trailing slashes before it is compared, which the boundary test in `contains` relies
 * on.
 */
#include "core/usage/lugar.hpp"

#include <charconv>
#include <limits>
#include <string>

#include "core/base/utf8.hpp"

namespace morvik::usage {
namespace {

// The root "/" becomes empty here. The callers skip empty paths, since an empty one would contain
// every folder that starts with "/".
std::string_view without_trailing_slashes(std::string_view path) {
  while (path.ends_with('/')) path.remove_suffix(1);
  return path;
}

// The character after the prefix must be "/": "C:/p/x" contains "C:/p/x/src" but not "C:/p/xy".
bool contains(std::string_view path, std::string_view folder) {
  return folder == path || (folder.size() > path.size() && folder.starts_with(path) && folder[path.size()] == '/');
}

template <class Int>
std::optional<Int> decimal(std::string_view piece, bool minus_allowed) {
  bool negative = false;
  if (!piece.empty() && (piece.front() == '+' || (minus_allowed && piece.front() == '-'))) {
    negative = piece.front() == '-';
    piece.remove_prefix(1);
  }
  if (piece.empty()) return std::nullopt;
  std::uint64_t magnitude = 0;
  // Parsing as unsigned refuses a second sign, as in "+-5", and the end check refuses digits
  // followed by anything else, as in "7a".
  const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), magnitude);
  if (ec != std::errc{} || end != piece.data() + piece.size()) return std::nullopt;
  if (negative) {
    constexpr std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
    if (magnitude > limit) return std::nullopt;
    // Negating one less and then subtracting 1 reaches the lowest value without overflow: 2^63
    // gives -(2^63 - 1) - 1. For "-0" the unsigned 0 - 1 wraps round, is cast to -1, and the
    // result is 0.
    return static_cast<Int>(-static_cast<std::int64_t>(magnitude - 1) - 1);
  }
  if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) return std::nullopt;
  return static_cast<Int>(magnitude);
}

// "<mission>/<task>[/...]" below a worktrees area.
std::optional<std::pair<std::int64_t, std::uint32_t>> mission_and_task(std::string_view rest) {
  const std::size_t first_end = rest.find('/');
  if (first_end == std::string_view::npos) return std::nullopt;
  std::string_view task = rest.substr(first_end + 1);
  // Anything below the task folder is dropped: "7/2/src" gives mission 7 and task 2.
  task = task.substr(0, task.find('/'));
  auto mission = decimal<std::int64_t>(rest.substr(0, first_end), true);
  auto task_id = decimal<std::uint32_t>(task, false);
  if (!mission || !task_id) return std::nullopt;
  return std::pair{*mission, *task_id};
}

}  // namespace

LugarPasta projeto_do_diretorio(std::string_view pasta_recebida, const std::vector<store::TaskWorktreeRow>& worktrees,
                                const std::vector<store::ProjectRef>& projetos) {
  const std::string_view pasta = without_trailing_slashes(pasta_recebida);

  for (const store::TaskWorktreeRow& row : worktrees) {
    const std::string_view path = without_trailing_slashes(row.worktree);
    if (!path.empty() && contains(path, pasta)) return {row.project_id, row.mission_id, row.id};
  }

  std::vector<std::string> project_paths;
  project_paths.reserve(projetos.size());
  for (const store::ProjectRef& p : projetos) project_paths.push_back(utf8_lossy(p.path.native()));

  std::optional<LugarPasta> candidate;
  std::size_t candidate_length = 0;
  for (std::size_t i = 0; i < projetos.size(); ++i) {
    const std::string_view path = without_trailing_slashes(project_paths[i]);
    if (path.empty()) continue;
    for (const char* area : {"/.morvik/worktrees/", "/.zandoreth/worktrees/"}) {
      const std::string prefix = std::string(path) + area;
      if (!pasta.starts_with(prefix)) continue;
      // The strict comparison keeps the earlier project when two paths are equally long.
      if (auto ids = mission_and_task(pasta.substr(prefix.size()));
          ids && (!candidate || path.size() > candidate_length)) {
        candidate = LugarPasta{projetos[i].id, ids->first, ids->second};
        candidate_length = path.size();
      }
      break;
    }
  }
  if (candidate) return *candidate;

  // An area whose pieces are not numbers, such as ".morvik/worktrees/x/2", ends up here and counts
  // as an ordinary folder of its project. `candidate` is still empty at this point.
  for (std::size_t i = 0; i < projetos.size(); ++i) {
    const std::string_view path = without_trailing_slashes(project_paths[i]);
    if (path.empty() || !contains(path, pasta)) continue;
    if (!candidate || path.size() > candidate_length) {
      candidate = LugarPasta{projetos[i].id, std::nullopt, std::nullopt};
      candidate_length = path.size();
    }
  }
  return candidate.value_or(LugarPasta{});
}

}  // namespace morvik::usage
