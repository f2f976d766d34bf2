/*
 * Follows each agent's state from its output, the user's input, hook events and quiet spells, and
 * decides when texts may be sent to it. Texts for an agent that is starting or held at a start-up
 * question are queued, and are released once, when it is first found ready. After that, the last
 * text sent is watched until something shows it was taken, with a limited number of further
 * Enters. TrackerMap keeps one tracker per pane behind a single mutex; callers read screens
 * between its calls, so the trackers check their conditions again when the result comes back.
 */
#include "core/agents/tracker.hpp"

#include <algorithm>

#include "core/agents/input_box.hpp"
#include "core/agents/screen_prompt.hpp"
#include "core/agents/user_input.hpp"

namespace morvik::agents {

std::string_view agent_state_name(AgentState state) { return json::enum_name(state); }

// A clock before 1970 counts as 0 rather than wrapping to a huge unsigned time.
std::uint64_t tracker_now_ms(const Clock& clock) {
  const std::int64_t millis = clock.unix_millis();
  return millis < 0 ? 0 : static_cast<std::uint64_t>(millis);
}

// A screen of nothing but spaces, tabs and line ends counts as not drawn.
QuietScreen read_quiet_screen(std::optional<AgentKind> kind, std::string_view screen) {
  return {detect_agent_prompt(screen), input_box_shown(kind, screen),
          screen.find_first_not_of(" \t\r\n") != std::string_view::npos, shows_itself_at_work(kind, screen)};
}

// Gives the new state only when it differs from the old one, so callers can report each change
// once.
std::optional<AgentState> AgentTracker::move_to(AgentState next) {
  if (state_ == next) return std::nullopt;
  state_ = next;
  return next;
}

// Output restarts the quiet time but only turns idle into working. A starting or waiting agent
// keeps its state, because drawing a screen or a question is output too.
std::optional<AgentState> AgentTracker::on_output(std::uint64_t now, std::string_view output) {
  if (state_ == AgentState::exited) return std::nullopt;
  last_activity_ms_ = now;
  if (!ready_once_ && !reported_ready_ && reports_when_ready(kind_)) reported_ready_ = ready_report_.found_in(output);
  if (state_ == AgentState::idle) return move_to(AgentState::working);
  return std::nullopt;
}

// Typing ends a wait but does not clear held_prompt_. After an answer to a start-up question,
// texts stay queued until check_quiet sees a screen without the question.
std::optional<AgentState> AgentTracker::on_user_input(std::string_view data, std::uint64_t now) {
  if (!is_user_input(data)) return std::nullopt;
  // Whatever is in the box now is the user's too: no Enter of ours goes after it.
  unsent_.reset();
  turn_ended_ = false;
  if (state_ != AgentState::waiting) return std::nullopt;
  last_activity_ms_ = now;
  return move_to(AgentState::working);
}

std::optional<AgentState> AgentTracker::on_hook_event(HookKind kind) {
  // While a start-up question is held, hooks are ignored, as a move to idle would hide that the
  // agent is still blocked.
  if (held_prompt_ || state_ == AgentState::exited) return std::nullopt;
  // An agent that ends a turn or asks took what it was sent.
  if (ready_once_ && unsent_) {
    unsent_.reset();
    text_taken_ = true;
  }
  turn_ended_ = kind == HookKind::stop;
  return move_to(kind == HookKind::waiting ? AgentState::waiting : AgentState::idle);
}

std::uint64_t AgentTracker::quiet_ms(std::uint64_t now) const {
  // A clock that went back counts as no quiet at all.
  return last_activity_ms_ && now > *last_activity_ms_ ? now - *last_activity_ms_ : 0;
}

// Only starting and working can end through quiet. Waiting and idle are left by input, output or a
// hook, and without a recorded activity there is nothing to measure from.
bool AgentTracker::quiet_rule_applies(std::uint64_t now) const {
  if (!last_activity_ms_) return false;
  if (state_ != AgentState::starting && state_ != AgentState::working) return false;
  return quiet_ms(now) >= kQuietMs;
}

// The longer of two waits, so an agent that keeps redrawing cannot put off the limits for good.
// First drawn at 1000 and last active at 9000, at 10000 it has been quiet for 1000 but has waited
// 9000.
std::uint64_t AgentTracker::waited_since_drawn_ms(std::uint64_t now) const {
  const std::uint64_t since_drawn = first_drawn_ms_ && now > *first_drawn_ms_ ? now - *first_drawn_ms_ : 0;
  return std::max(quiet_ms(now), since_drawn);
}

// Holds back only kinds that announce they are ready, and only up to kUnreportedReadyMs, so a
// missed report delays the queued texts without keeping them forever.
bool AgentTracker::awaits_ready_report(std::uint64_t now) const {
  return !ready_once_ && !reported_ready_ && reports_when_ready(kind_) &&
         waited_since_drawn_ms(now) < kUnreportedReadyMs;
}

// A blank screen is waited on without limit. Once something is drawn, an input box that is not
// recognised holds the agent back only for the time its kind allows.
bool AgentTracker::awaits_input_box(std::uint64_t now, const QuietScreen& screen) const {
  if (ready_once_ || screen.input_box) return false;
  return !screen.drawn || waited_since_drawn_ms(now) < unrecognised_box_wait_ms(kind_);
}

bool AgentTracker::needs_prompt_check(std::uint64_t now) const {
  // An agent that says on screen when it works is looked at after its start
  // too, so a quiet one still at its turn stays working.
  const bool screen_tells = !ready_once_ || (work_shows_on_screen(kind_) && state_ == AgentState::working);
  return screen_tells && quiet_rule_applies(now);
}

std::optional<AgentState> AgentTracker::check_quiet(std::uint64_t now, const QuietScreen& screen) {
  // Tested again because output may have arrived while the caller was reading the screen.
  if (!quiet_rule_applies(now)) return std::nullopt;
  if (ready_once_ && screen.at_work) return std::nullopt;
  // A question comes before the readiness tests: a screen may show one along with an input box,
  // and texts released then would be taken as the answer.
  if (screen.prompt && !ready_once_) {
    held_prompt_ = screen.prompt;
    return move_to(AgentState::waiting);
  }
  // Set before the tests below, which measure from it.
  if (screen.drawn && !first_drawn_ms_) first_drawn_ms_ = now;
  if (awaits_input_box(now, screen) || awaits_ready_report(now)) return std::nullopt;
  // Getting here without a box means its wait ran out; the time is kept for apply_quiet to report.
  if (!ready_once_ && !screen.input_box) ready_without_box_ms_ = waited_since_drawn_ms(now);
  held_prompt_.reset();
  return move_to(AgentState::idle);
}

// Nullopt means nothing may be released now, while an empty list means the agent became ready with
// nothing queued. ready_once_ is set either way, so the release happens once. A held question or
// an exit keeps the queue shut.
std::optional<std::vector<std::string>> AgentTracker::take_pending() {
  const bool ready = state_ == AgentState::working || state_ == AgentState::waiting || state_ == AgentState::idle;
  if (!ready || ready_once_ || held_prompt_) return std::nullopt;
  ready_once_ = true;
  std::vector<std::string> released(std::make_move_iterator(pending_.begin()), std::make_move_iterator(pending_.end()));
  pending_.clear();
  if (!released.empty()) {
    // The texts go to it now: a turn it ended before them is not its last.
    turn_ended_ = false;
    // Only the last text can still be sitting in the input box, so it is the one watched.
    look_for_unsent(released.back());
  }
  return released;
}

// Starting a new watch resets the count of Enters and the times noted for the text before it.
void AgentTracker::look_for_unsent(std::string text) {
  // Only a text meant to be submitted is missing its Enter when it stays.
  if (!text.ends_with('\r')) return;
  unsent_ = std::move(text);
  enters_again_ = 0;
  unread_seen_ms_.reset();
  box_unseen_ms_.reset();
}

std::optional<std::string> AgentTracker::unsent_check(std::uint64_t now) const {
  if (!unsent_ || held_prompt_) return std::nullopt;
  if (state_ == AgentState::exited || state_ == AgentState::waiting || quiet_ms(now) < kUnsentQuietMs) {
    return std::nullopt;
  }
  // After a look that did not find the box, the next one waits another kUnsentQuietMs.
  if (box_unseen_ms_ && now < *box_unseen_ms_ + kUnsentQuietMs) return std::nullopt;
  return unsent_;
}

// True tells the caller to send one more Enter. The caller looked at the screen without the lock,
// so the watch may have ended or the agent become active since; unsent_check is therefore asked
// again first.
bool AgentTracker::enter_again(std::uint64_t now, BoxLook look) {
  if (!unsent_check(now)) return false;
  switch (look) {
    case BoxLook::gone:
      unsent_.reset();
      text_taken_ = true;
      return false;
    case BoxLook::unseen:
      // A screen without the box shows no text taken: a hook, or a later
      // look at the box, tells.
      box_unseen_ms_ = now;
      return false;
    case BoxLook::left: break;
  }
  if (enters_again_ >= kUnsentEnters) {
    // Kept after its Enters: the text is the user's to send.
    unsent_.reset();
    return false;
  }
  ++enters_again_;
  // Counts as activity, so the agent gets a full quiet time to react before the next look.
  last_activity_ms_ = now;
  box_unseen_ms_.reset();
  return true;
}

// Only a decision to send hands the text back. Refused and queued carry an empty one, and a queued
// text comes out later through take_pending.
SendDecision AgentTracker::queue_if_busy(std::string text, std::uint64_t now) {
  if (state_ == AgentState::exited) return {SendDecision::Kind::refused, {}};
  if (state_ == AgentState::starting || held_prompt_) {
    pending_.push_back(std::move(text));
    return {SendDecision::Kind::queued, {}};
  }
  last_activity_ms_ = now;
  turn_ended_ = false;
  // This has to get a copy, since the next line moves the text away.
  look_for_unsent(text);
  return {SendDecision::Kind::send, std::move(text)};
}

// Output, input, hooks and quiet all leave an exited tracker as it is, so a new run in the same
// pane needs insert_tracker.
std::optional<AgentState> AgentTracker::mark_exited() {
  unsent_.reset();
  turn_ended_ = false;
  return move_to(AgentState::exited);
}

void TrackerMap::insert_tracker(const std::string& pane, std::optional<AgentKind> kind) {
  const std::lock_guard lock(mutex_);
  // Replaces a tracker already on the pane, along with its queued texts.
  trackers_.insert_or_assign(pane, AgentTracker{kind});
}

void TrackerMap::remove_tracker(const std::string& pane) {
  const std::lock_guard lock(mutex_);
  trackers_.erase(pane);
}

void TrackerMap::clear_trackers() {
  const std::lock_guard lock(mutex_);
  trackers_.clear();
}

std::map<std::string, AgentState> TrackerMap::tracker_states() const {
  const std::lock_guard lock(mutex_);
  std::map<std::string, AgentState> states;
  for (const auto& [pane, tracker] : trackers_) states.emplace(pane, tracker.state());
  return states;
}

std::map<std::string, std::string> TrackerMap::tracker_prompts() const {
  const std::lock_guard lock(mutex_);
  std::map<std::string, std::string> prompts;
  for (const auto& [pane, tracker] : trackers_) {
    if (tracker.held_prompt()) prompts.emplace(pane, *tracker.held_prompt());
  }
  return prompts;
}

std::set<std::string> TrackerMap::ended_turns() const {
  const std::lock_guard lock(mutex_);
  std::set<std::string> panes;
  for (const auto& [pane, tracker] : trackers_) {
    if (tracker.turn_ended()) panes.insert(pane);
  }
  return panes;
}

void TrackerMap::resume_ended_turn(const std::string& pane) {
  const std::lock_guard lock(mutex_);
  if (const auto found = trackers_.find(pane); found != trackers_.end()) found->second.resume_ended_turn();
}

std::optional<AgentState> TrackerMap::tracker_state(const std::string& pane) const {
  const std::lock_guard lock(mutex_);
  const auto found = trackers_.find(pane);
  if (found == trackers_.end()) return std::nullopt;
  return found->second.state();
}

std::optional<AgentKind> TrackerMap::tracker_kind(const std::string& pane) const {
  const std::lock_guard lock(mutex_);
  const auto found = trackers_.find(pane);
  if (found == trackers_.end()) return std::nullopt;
  return found->second.kind();
}

bool TrackerMap::any_starting(AgentKind kind) const {
  const std::lock_guard lock(mutex_);
  return std::ranges::any_of(trackers_, [kind](const auto& entry) {
    return entry.second.kind() == kind && entry.second.state() == AgentState::starting;
  });
}

std::optional<AgentState> TrackerMap::on_output(const std::string& pane, std::uint64_t now, std::string_view output) {
  const std::lock_guard lock(mutex_);
  const auto found = trackers_.find(pane);
  if (found == trackers_.end()) return std::nullopt;
  return found->second.on_output(now, output);
}

std::optional<AgentState> TrackerMap::on_user_input(const std::string& pane, std::string_view data, std::uint64_t now) {
  const std::lock_guard lock(mutex_);
  const auto found = trackers_.find(pane);
  if (found == trackers_.end()) return std::nullopt;
  return found->second.on_user_input(data, now);
}

SendDecision TrackerMap::queue_if_busy(const std::string& pane, std::string text, std::uint64_t now) {
  const std::lock_guard lock(mutex_);
  const auto found = trackers_.find(pane);
  // A pane without a tracker has no agent to wait for, so the text goes straight out.
  if (found == trackers_.end()) return {SendDecision::Kind::send, std::move(text)};
  return found->second.queue_if_busy(std::move(text), now);
}

TrackerMap::SendResult TrackerMap::on_send(const std::string& pane, std::string_view data, std::string text,
                                           std::uint64_t now) {
  const std::lock_guard lock(mutex_);
  const auto found = trackers_.find(pane);
  if (found == trackers_.end()) return {std::nullopt, {SendDecision::Kind::send, std::move(text)}};
  // Input is handled first, under the same lock. It clears the watch on the earlier text, and in
  // the other order it would clear the one just begun for this text. It also turns a waiting agent
  // into a working one before the decision.
  auto changed = found->second.on_user_input(data, now);
  return {changed, found->second.queue_if_busy(std::move(text), now)};
}

std::optional<TrackerUpdate> TrackerMap::apply_hook_event(const std::string& pane, HookKind kind) {
  const std::lock_guard lock(mutex_);
  const auto found = trackers_.find(pane);
  if (found == trackers_.end()) return std::nullopt;
  TrackerUpdate update{pane, found->second.on_hook_event(kind), {}, {}};
  // The release is tried even when the hook changed no state, and in the same lock, so no text can
  // slip in ahead of the queued ones.
  if (auto released = found->second.take_pending()) update.released = std::move(*released);
  return update;
}

// First half of the quiet check: the caller reads the screens of these panes and passes them to
// apply_quiet.
std::vector<std::string> TrackerMap::panes_needing_prompt_check(std::uint64_t now) const {
  const std::lock_guard lock(mutex_);
  std::vector<std::string> panes;
  for (const auto& [pane, tracker] : trackers_) {
    if (tracker.needs_prompt_check(now)) panes.push_back(pane);
  }
  return panes;
}

std::vector<TrackerUpdate> TrackerMap::apply_quiet(std::uint64_t now,
                                                   const std::vector<std::pair<std::string, QuietScreen>>& checked) {
  const std::lock_guard lock(mutex_);
  std::vector<TrackerUpdate> updates;
  for (auto& [pane, tracker] : trackers_) {
    const auto looked = std::ranges::find_if(checked, [&pane](const auto& entry) { return entry.first == pane; });
    // A tracker that still holds its texts may only be released after its
    // screen was looked at; one released long ago goes idle when quiet, its
    // screen looked at only where it tells whether the agent still works.
    if (looked == checked.end() && !tracker.ready_once()) continue;
    // A pane that was not looked at gets an empty screen, which cannot hold back a tracker already
    // released.
    auto changed = tracker.check_quiet(now, looked == checked.end() ? QuietScreen{} : looked->second);
    if (!changed) continue;
    TrackerUpdate update{pane, changed, {}, {}};
    if (auto released = tracker.take_pending()) {
      update.released = std::move(*released);
      update.released_without_box_ms = tracker.ready_without_box_ms();
    }
    updates.push_back(std::move(update));
  }
  return updates;
}

std::optional<AgentState> TrackerMap::mark_exited(const std::string& pane) {
  const std::lock_guard lock(mutex_);
  const auto found = trackers_.find(pane);
  if (found == trackers_.end()) return std::nullopt;
  return found->second.mark_exited();
}

std::vector<std::pair<std::string, std::string>> TrackerMap::unsent_checks(std::uint64_t now) const {
  const std::lock_guard lock(mutex_);
  std::vector<std::pair<std::string, std::string>> checks;
  for (const auto& [pane, tracker] : trackers_) {
    // Returns a copy and leaves the watch running; enter_again ends it or goes on with it once the
    // caller has looked for the text.
    if (auto text = tracker.unsent_check(now)) checks.emplace_back(pane, std::move(*text));
  }
  return checks;
}

std::vector<std::string> TrackerMap::take_texts_taken() {
  const std::lock_guard lock(mutex_);
  std::vector<std::string> panes;
  for (auto& [pane, tracker] : trackers_) {
    if (tracker.take_text_taken()) panes.push_back(pane);
  }
  return panes;
}

bool TrackerMap::enter_again(const std::string& pane, std::uint64_t now, BoxLook look) {
  const std::lock_guard lock(mutex_);
  const auto found = trackers_.find(pane);
  return found != trackers_.end() && found->second.enter_again(now, look);
}

void TrackerMap::saw_unread_input(const std::string& pane, std::uint64_t now) {
  const std::lock_guard lock(mutex_);
  if (const auto found = trackers_.find(pane); found != trackers_.end()) found->second.saw_unread_input(now);
}

bool TrackerMap::settled_since_read(const std::string& pane, std::uint64_t now) const {
  const std::lock_guard lock(mutex_);
  const auto found = trackers_.find(pane);
  // A pane without a tracker counts as settled, as there is nothing to wait for.
  return found == trackers_.end() || found->second.settled_since_read(now);
}

}  // namespace morvik::agents
