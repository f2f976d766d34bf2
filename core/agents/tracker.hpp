#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/agents/input_box.hpp"
#include "core/base/agent_kind.hpp"
#include "core/base/clock.hpp"
#include "core/base/json_record.hpp"

namespace morvik::agents {

// What a pane's agent is doing, as the UI shows it.
enum class AgentState : std::uint8_t { starting, working, waiting, idle, exited };

std::string_view agent_state_name(AgentState state);

// The kind of a hook event.
enum class HookKind { stop, waiting };

// Milliseconds since the Unix epoch on `clock`; 0 before the epoch.
std::uint64_t tracker_now_ms(const Clock& clock = system_clock());

// Quiet time after which a starting or working agent is looked at again.
inline constexpr std::uint64_t kQuietMs = 1500;
// How long an agent that says when it takes input is waited for before it is
// taken as ready without saying so (a build of it that makes no such report).
inline constexpr std::uint64_t kUnreportedReadyMs = 15000;

// How long an agent that was typed a text to submit stays quiet before its
// box is looked at for that text still unsent, and how many more Enters such
// a text gets.
inline constexpr std::uint64_t kUnsentQuietMs = 3000;
inline constexpr int kUnsentEnters = 2;

// What the quiet pass saw on the screen of an agent not yet ready: the
// start-up question it shows, if any, whether it draws its input box, and
// whether it draws anything at all. A screen not looked at, or of an agent
// whose box is not known, counts as showing the box.
struct QuietScreen {
  std::optional<std::string> prompt;
  bool input_box = true;
  bool drawn = true;
  bool at_work = false;  // the agent's own screen says it is at a turn
};

// The rendered screen of an agent of that kind, as the quiet pass takes it.
// A screen with nothing on it (cleared, or only a title set: OpenCode's for a
// while before it draws its box) is drawn by no one yet.
QuietScreen read_quiet_screen(std::optional<AgentKind> kind, std::string_view screen);

// The answer for a text meant for the pane.
struct SendDecision {
  enum class Kind { send, queued, refused };
  Kind kind = Kind::send;
  std::string text;  // for send: the text to type now

  bool operator==(const SendDecision&) const = default;
};

// One pane's agent: its state, and the texts that arrived before it was ready
// for them, which go out once, the first time it is. A synchronous state
// machine; time is handed in by the caller. Each operation that can change
// the state answers the new state when it did.
class AgentTracker {
 public:
  AgentTracker() = default;
  explicit AgentTracker(std::optional<AgentKind> kind) : kind_(kind) {}

  // The agent running in the pane, when known: whose screen says when it
  // takes input.
  std::optional<AgentKind> kind() const { return kind_; }
  AgentState state() const { return state_; }
  std::optional<std::uint64_t> last_activity_ms() const { return last_activity_ms_; }
  const std::deque<std::string>& pending() const { return pending_; }
  const std::optional<std::string>& held_prompt() const { return held_prompt_; }
  bool ready_once() const { return ready_once_; }
  // The agent itself said it ended its turn, and has been given nothing
  // since: no typing, no text, no question. What it prints meanwhile (a
  // redraw) starts no turn.
  bool turn_ended() const { return turn_ended_; }
  // An agent resumed in a session whose last turn it had ended, with nothing
  // given since: as though it had just said so, its state aside.
  void resume_ended_turn() { turn_ended_ = true; }

  // `output` is what the agent printed, looked at only until it is first ready.
  std::optional<AgentState> on_output(std::uint64_t now, std::string_view output = {});
  std::optional<AgentState> on_user_input(std::string_view data, std::uint64_t now);
  // Ignored while a start-up prompt holds the agent.
  std::optional<AgentState> on_hook_event(HookKind kind);
  bool needs_prompt_check(std::uint64_t now) const;
  // The quiet rule, given what the screen shows. An agent whose input box is
  // not recognised is waited for a while longer, in case it still loads,
  // then taken as ready all the same, whatever it drew instead: a release
  // that redraws its box must not hold its prompt for good. That wait runs
  // from the first quiet moment the agent showed something, so a screen
  // that never stays quiet that long (a tip that changes, a clock) ends it
  // too. Only a start-up question holds it, and a screen that shows nothing
  // yet: an agent that has drawn nothing is still loading, and what is typed
  // then is lost.
  std::optional<AgentState> check_quiet(std::uint64_t now, const QuietScreen& screen);
  // How long the agent was waited for once it showed something, when it was
  // taken as ready without its input box being recognised; none when the
  // box was seen, or not yet.
  std::optional<std::uint64_t> ready_without_box_ms() const { return ready_without_box_ms_; }
  // The pending texts, in order, the first time the agent is ready (the list
  // may be empty); none otherwise.
  std::optional<std::vector<std::string>> take_pending();
  // A text to submit that goes out now is looked for in the box afterwards
  // (see unsent_check); the typing counts as activity, so the agent's quiet
  // starts after it.
  SendDecision queue_if_busy(std::string text, std::uint64_t now);
  std::optional<AgentState> mark_exited();

  // The last text typed to be submitted, the first time the agent was ready
  // or later, once the agent has been quiet long enough for its box to show
  // whether that text is still there; none when nothing is to be looked for:
  // the agent did something since (typing, a hook, an end).
  std::optional<std::string> unsent_check(std::uint64_t now) const;
  // What the box showed. Left there, the text gets another Enter (true), and
  // the agent's quiet starts over; once it had its Enters the look ends, the
  // text not taken. Gone, the agent took it and the look ends. Unseen, it is
  // looked for again as long a quiet later.
  bool enter_again(std::uint64_t now, BoxLook look);
  // The agent had yet to read what was typed. Its box cannot show that text
  // until a while after it read it (a busy agent draws late, and it may have
  // been quiet for long already), so the box is judged only once that long
  // has passed since the input was last seen unread.
  void saw_unread_input(std::uint64_t now) { unread_seen_ms_ = now; }
  bool settled_since_read(std::uint64_t now) const {
    return !unread_seen_ms_ || now >= *unread_seen_ms_ + kUnsentQuietMs;
  }
  // Whether a text typed to be submitted was seen taken (its box shows it
  // gone, or the agent ended a turn or asked after it) since the last call.
  bool take_text_taken() { return std::exchange(text_taken_, false); }

 private:
  std::uint64_t quiet_ms(std::uint64_t now) const;
  bool quiet_rule_applies(std::uint64_t now) const;
  bool awaits_ready_report(std::uint64_t now) const;
  bool awaits_input_box(std::uint64_t now, const QuietScreen& screen) const;
  std::uint64_t waited_since_drawn_ms(std::uint64_t now) const;
  std::optional<AgentState> move_to(AgentState next);
  void look_for_unsent(std::string text);

  std::optional<AgentKind> kind_;
  AgentState state_ = AgentState::starting;
  std::optional<std::uint64_t> last_activity_ms_;
  std::deque<std::string> pending_;
  std::optional<std::string> held_prompt_;
  bool ready_once_ = false;
  bool turn_ended_ = false;
  bool reported_ready_ = false;
  ReadyReportScan ready_report_;
  std::optional<std::uint64_t> ready_without_box_ms_;
  std::optional<std::uint64_t> first_drawn_ms_;
  std::optional<std::string> unsent_;
  int enters_again_ = 0;
  std::optional<std::uint64_t> unread_seen_ms_;
  std::optional<std::uint64_t> box_unseen_ms_;
  bool text_taken_ = false;
};

// What one step did to a pane's tracker: the new state when it changed, the
// texts it released (to be typed in order when the terminal still lives), and
// when the release came without the input box being recognised, after how
// long a quiet, for the user to be told.
struct TrackerUpdate {
  std::string pane;
  std::optional<AgentState> changed;
  std::vector<std::string> released;
  std::optional<std::uint64_t> released_without_box_ms;

  bool operator==(const TrackerUpdate&) const = default;
};

// The trackers of every pane behind one mutex. Each operation holds it only
// for its own few steps; callers emit events, render screens and type texts
// after it returns.
class TrackerMap {
 public:
  // A fresh tracker for the pane's agent; an old one is dropped with its
  // queued texts.
  void insert_tracker(const std::string& pane, std::optional<AgentKind> kind = std::nullopt);
  void remove_tracker(const std::string& pane);
  void clear_trackers();

  std::map<std::string, AgentState> tracker_states() const;
  std::map<std::string, std::string> tracker_prompts() const;
  // The panes whose agent ended its turn (see AgentTracker::turn_ended).
  std::set<std::string> ended_turns() const;
  // See AgentTracker::resume_ended_turn; nothing for a pane without a tracker.
  void resume_ended_turn(const std::string& pane);
  std::optional<AgentState> tracker_state(const std::string& pane) const;
  std::optional<AgentKind> tracker_kind(const std::string& pane) const;
  // Whether the agent of a pane of that kind is starting.
  bool any_starting(AgentKind kind) const;

  std::optional<AgentState> on_output(const std::string& pane, std::uint64_t now, std::string_view output = {});
  std::optional<AgentState> on_user_input(const std::string& pane, std::string_view data, std::uint64_t now);
  // A pane without a tracker answers send.
  SendDecision queue_if_busy(const std::string& pane, std::string text, std::uint64_t now);

  // A send from the UI: the written data counts as input, then the text gets
  // its decision, under one hold of the mutex.
  struct SendResult {
    std::optional<AgentState> changed;
    SendDecision decision;
  };
  SendResult on_send(const std::string& pane, std::string_view data, std::string text, std::uint64_t now);

  // A hook event, then the release; nothing for a pane without a tracker.
  std::optional<TrackerUpdate> apply_hook_event(const std::string& pane, HookKind kind);

  // The panes whose screens the quiet pass should look at.
  std::vector<std::string> panes_needing_prompt_check(std::uint64_t now) const;
  // The quiet rule and the release, where the rule still applies: for the
  // panes the pass looked at (with what each screen shows), and for
  // the panes released before, whose screens are no longer looked at. A pane
  // not yet released that the pass did not look at is left alone. Updates
  // come in pane order.
  std::vector<TrackerUpdate> apply_quiet(std::uint64_t now,
                                         const std::vector<std::pair<std::string, QuietScreen>>& checked);

  std::optional<AgentState> mark_exited(const std::string& pane);

  // The panes whose last submitted text is to be looked for in their box,
  // each with that text; then what the look found (see AgentTracker).
  std::vector<std::pair<std::string, std::string>> unsent_checks(std::uint64_t now) const;
  bool enter_again(const std::string& pane, std::uint64_t now, BoxLook look);
  void saw_unread_input(const std::string& pane, std::uint64_t now);
  bool settled_since_read(const std::string& pane, std::uint64_t now) const;
  // The panes whose agent took a submitted text since the last call.
  std::vector<std::string> take_texts_taken();

 private:
  mutable std::mutex mutex_;
  std::map<std::string, AgentTracker> trackers_;
};

}  // namespace morvik::agents

template <>
struct morvik::json::Enum<morvik::agents::AgentState> {
  static constexpr std::string_view name = "AgentState";
  using S = morvik::agents::AgentState;
  static constexpr std::array<EnumName<S>, 5> names{{
      {"starting", S::starting},
      {"working", S::working},
      {"waiting", S::waiting},
      {"idle", S::idle},
      {"exited", S::exited},
  }};
};
