#pragma once
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "desktop/estado/app_state.hpp"
#include "desktop/missoes/motor/motor.hpp"

// A task agent's result file turned into the one event the rules take it as,
// after what the agent left uncommitted is committed on the task's branch.
namespace morvik::missoes {

// "commit:<mission>:<task>", shared with marking a task ready by hand.
std::string commit_lock_key(std::int64_t mission, std::uint32_t task);

// With `agent_ended` false a result still being written waits for the next
// look; once the agent has ended it is a failure. A leftover commit that
// fails while the project's repository has programs the user's answer would
// allow (a held hook, a held clean filter that fails what it would store)
// fails nothing: the task waits for the project's question, which is asked,
// unless `ask_on_hold` is false (the user refused them).
void finish_task_result(estado::AppState& st, const MissionCallbacks& callbacks, std::int64_t mission,
                        std::uint32_t task, bool agent_ended, bool ask_on_hold = true);

// The states "Mark ready" takes a task from, as a retry does.
bool stuck_or_running(maestro::TaskState state);

// Marks a task ready by hand once its agent is stopped, with the commit lock
// `commit_lock` holds: what the agent left is committed on the task's branch
// first. A commit held as `finish_task_result`'s waits for the project's
// question the same way, and fails nothing; otherwise a failed commit fails a
// running task with git's error, leaves a stopped one as it was, and is the
// answer.
Resultado<void> finish_marked_ready(estado::AppState& st, const MissionCallbacks& callbacks, std::int64_t mission,
                                    std::uint32_t task, estado::KeyedLocks::Guard commit_lock, bool ask_on_hold = true);

// The branch's commits replace the task's list; an error becomes the
// mission's `aviso`. The caller holds the missions lock.
void record_leftover_commit(estado::OpenMission& mission, std::uint32_t task,
                            const Resultado<std::vector<std::string>>& outcome);

}  // namespace morvik::missoes
