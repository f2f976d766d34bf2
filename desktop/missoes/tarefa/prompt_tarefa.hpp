#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/store/store.hpp"
#include "desktop/estado/app_state.hpp"

// The texts typed into a task's agent, assembled from its mission. Whatever
// an agent or the author wrote (titles, descriptions, summaries, notices)
// loses its control characters first, so it can neither submit the prompt
// early nor drive the receiving agent's screen.
namespace morvik::missoes {

// Control characters out, line breaks kept.
std::string clean_keeping_lines(std::string_view text);

// The task's whole prompt, with the conflict preface in front while its
// worktree is inside a dependency merge; none for an unknown task. The
// caller holds the missions lock.
std::optional<std::string> task_prompt_for(const estado::OpenMission& mission, std::uint32_t task);

// The text followed by the author notices the task has not received, which
// are then recorded as delivered. The caller holds the missions and store locks.
std::string acrescentar_avisos_pendentes(estado::OpenMission& mission, store::Store& store, std::uint32_t task,
                                         const std::string& text);

// The same, taking the locks; the text unchanged when the mission is not open.
std::string append_pending_notices(estado::AppState& st, std::int64_t mission, std::uint32_t task,
                                   const std::string& text);

// The author's notice as typed into a task's agent.
std::string author_notice_text(std::string_view notice);

}  // namespace morvik::missoes
