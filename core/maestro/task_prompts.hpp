#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/maestro/mission.hpp"

// The texts that drive a mission's task agents. Each piece is built in the UI
// language of the moment it is appended; values go in exactly as given, so
// the caller cleans agent-written ones before they reach a typed prompt.
namespace morvik::maestro {

// A finished dependency of the task being prompted.
struct DependencyNote {
  std::uint32_t id = 0;
  std::string titulo{};
  std::string resumo{};  // empty when the dependency reported none
};

// An approved task as the consolidation prompt lists it.
struct ApprovedTaskNote {
  std::string titulo{};
  std::string branch{};
  std::string resumo{};  // empty when the task reported none
};

// Each path bare when it holds only ASCII letters, digits and ._/\@+=:-,
// otherwise in double quotes; every reference is followed by one blank.
std::string attachment_references(const std::vector<std::string>& paths);

// The block on the tasks running alongside and the mission's shared resources.
std::string shared_resources_section(std::string_view intro, const std::vector<Recurso>& resources,
                                     const std::vector<std::string>& task_resources);

std::string build_task_prompt(const Task& task, const std::vector<DependencyNote>& dependencies,
                              const std::vector<std::string>& attachments, const std::vector<Recurso>& resources);

// Put in front of the task prompt while the worktree is stopped inside a
// dependency merge: the first pending branch is the merge in progress.
std::string build_conflict_preface(const std::vector<std::string>& pending_merges,
                                   const std::vector<std::string>& conflict_files);

// What the consolidation agent is asked to do: merge the approved branches
// in order into the integration branch, run the final acceptance (empty when
// the mission has none) and write its result file.
std::string build_consolidation_prompt(std::string_view request, const std::vector<ApprovedTaskNote>& approved,
                                       std::string_view final_acceptance, const std::vector<Recurso>& resources);

// The consolidation adjustment the user asked for, without the blanks around
// it and its closing full stops; no line break.
std::string consolidation_adjustment_text(std::string_view request);

// A notice of the mission's author for the running task agents; no line break.
std::string format_author_notice(std::string_view notice);

}  // namespace morvik::maestro
