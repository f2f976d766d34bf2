#include "desktop/paineis/vigia.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/agents/input_box.hpp"
#include "core/base/idioma.hpp"
#include "core/base/log.hpp"
#include "core/base/thread_body.hpp"
#include "core/pty/submit.hpp"
#include "core/workspace/agent_kind.hpp"
#include "core/workspace/layout.hpp"
#include "desktop/estado/compartilhar.hpp"
#include "desktop/paineis/sessoes.hpp"

namespace morvik::paineis {
namespace {

constexpr auto kPeriod = std::chrono::milliseconds(250);

void type_released(estado::AppState& st, const std::string& pane, std::vector<std::string> texts) {
  if (texts.empty()) return;
  const auto generation = st.pty.terminal_exists(pane);
  if (!generation) return;
  const bool paste = st.pty.bracketed_paste(pane);
  for (const auto& text : texts) st.sequencer.enqueue(pane, *generation, pty::typing_steps(text, paste));
}

// Typing a prompt into an agent whose box was never seen may lose it, and the
// user is the one to judge: they are told it went anyway.
void tell_released_without_box(Ui& ui, const std::string& pane, std::uint64_t quiet_ms) {
  const auto seconds = (quiet_ms + 500) / 1000;
  log::warn("app_lib", "painel {}: caixa de entrada não reconhecida; prompt digitado após {} s sem saída", pane,
            seconds);
  emit_pane_notice(
      ui, pane,
      fmt::format(fmt::runtime(tr("a caixa de entrada não foi reconhecida; o prompt foi digitado após {} s",
                                  "the input box was not recognised; the prompt was typed after {} s")),
                  seconds));
}

void follow_up(estado::AppState& st, Ui& ui, agents::TrackerUpdate update) {
  if (update.released_without_box_ms && !update.released.empty()) {
    tell_released_without_box(ui, update.pane, *update.released_without_box_ms);
  }
  if (update.changed) {
    emit_agent_state(ui, update.pane, *update.changed);
    if (*update.changed == agents::AgentState::waiting) notify_agent_waiting(st, ui, update.pane);
  }
  const bool typed = !update.released.empty();
  type_released(st, update.pane, std::move(update.released));
  if (typed) plan_session_looks(st, update.pane, agents::tracker_now_ms(st.clock));
  if (update.changed == agents::AgentState::idle) record_pane_session(st, update.pane);
}

void handle_hook_events(estado::AppState& st, Ui& ui, agents::EventTail& tail) {
  for (const auto& event : agents::read_new_agent_events(tail)) {
    auto update =
        st.trackers.apply_hook_event(event.pane, event.waiting ? agents::HookKind::waiting : agents::HookKind::stop);
    if (!update) continue;
    if (update->changed) {
      emit_agent_state(ui, update->pane, *update->changed);
      if (*update->changed == agents::AgentState::idle) record_pane_session(st, update->pane);
      if (*update->changed == agents::AgentState::waiting) notify_agent_waiting(st, ui, update->pane);
    }
    type_released(st, update->pane, std::move(update->released));
  }
}

// The screen as the running agent drew it: a pane started again over its
// earlier output (resumed, or once its commands were allowed) shows that
// output too, which neither a box nor a question of this agent is in.
std::optional<std::string> read_screen(estado::AppState& st, const std::string& pane, const ScreenRenderer& render) {
  const auto bytes = st.pty.program_output(pane);
  const auto size = st.pty.terminal_size(pane);
  if (!bytes || !size) return std::nullopt;
  const auto cols = std::max<std::uint16_t>(size->cols, 1);
  const auto rows = std::max<std::uint16_t>(size->rows, 1);
  return render(*bytes, cols, rows);
}

std::optional<agents::QuietScreen> read_start_screen(estado::AppState& st, const std::string& pane,
                                                     const ScreenRenderer& render) {
  const auto screen = read_screen(st, pane, render);
  if (!screen) return std::nullopt;
  return agents::read_quiet_screen(st.trackers.tracker_kind(pane), *screen);
}

// An agent that went quiet after the screens were read has not been checked
// for a start-up question, and its queued texts must not be typed into one:
// the tracker map moves on only the panes looked at here and the released
// ones, which no question can hold. A pane whose screen cannot be read is
// looked at as one showing its box and no question.
void check_quiet_agents(estado::AppState& st, Ui& ui, const ScreenRenderer& render) {
  const std::uint64_t now = agents::tracker_now_ms(st.clock);
  std::vector<std::pair<std::string, agents::QuietScreen>> checked;
  for (auto& pane : st.trackers.panes_needing_prompt_check(now)) {
    auto start = read_start_screen(st, pane, render);
    checked.emplace_back(std::move(pane), start ? std::move(*start) : agents::QuietScreen{});
  }
  for (auto& update : st.trackers.apply_quiet(now, checked)) follow_up(st, ui, std::move(update));
}

// A prompt typed into an agent, the first or a later one, still in its box
// once the agent went quiet had its Enter missed (a busy agent takes one as
// a new line of the text, or drops it): it gets another, as the user would
// press. An agent too busy to have read what was typed is quiet too, and its
// box cannot show the text yet: it is looked at again once it read it and
// had time to draw it. Only a box that no longer holds the text shows the
// agent took it; a screen without the box shows nothing either way.
void enter_unsent_prompts(estado::AppState& st, const ScreenRenderer& render) {
  const std::uint64_t now = agents::tracker_now_ms(st.clock);
  for (const auto& [pane, text] : st.trackers.unsent_checks(now)) {
    const auto generation = st.pty.terminal_exists(pane);
    if (generation && st.pty.unread_input(pane, *generation).value_or(0) > 0) {
      st.trackers.saw_unread_input(pane, now);
      continue;
    }
    if (!st.trackers.settled_since_read(pane, now)) continue;
    const auto screen = read_screen(st, pane, render);
    const auto look = screen ? agents::look_in_box(st.trackers.tracker_kind(pane), *screen, text)
                             : agents::BoxLook::unseen;
    if (!st.trackers.enter_again(pane, now, look)) continue;
    if (!generation) continue;
    log::warn("app_lib", "painel {}: o prompt ficou na caixa de entrada; Enter de novo", pane);
    st.sequencer.enqueue(pane, *generation, {pty::EnterStep{}});
  }
}

// A session whose agent took its request is one worth resuming, and is
// looked for from then on.
void record_requests_taken(estado::AppState& st) {
  const std::uint64_t now = agents::tracker_now_ms(st.clock);
  for (const auto& pane : st.trackers.take_texts_taken()) {
    (void)st.store.lock()->set_pane_request_taken(pane, true);
    plan_session_looks(st, pane, now);
  }
  look_for_planned_sessions(st, now);
}

}  // namespace

void notify_agent_waiting(estado::AppState& st, Ui& ui, const std::string& pane) {
  std::optional<AgentKind> agent;
  {
    auto ws = st.workspace.lock();
    if (const auto* project = estado::find_project_of_pane(*ws, pane)) {
      agent = workspace::pane_agent(project->layout, pane);
    }
  }
  const std::string name = agent ? std::string(workspace::agent_display_name(*agent)) : tr("Agente", "Agent");
  if (const auto project_id = estado::project_id_of_pane(st, pane)) {
    std::string project_name;
    {
      auto ws = st.workspace.lock();
      if (const auto* project = estado::find_open_project(*ws, *project_id)) project_name = project->name;
    }
    if (estado::hold_waiting_notice(
            st, {*project_id, std::move(project_name), pane, name, agents::tracker_now_ms(st.clock)})) {
      return;
    }
  }
  ui.notify(name, tr("está esperando você", "is waiting for you"));
}

void agent_watch_pass(estado::AppState& st, Ui& ui, agents::EventTail& tail, const ScreenRenderer& render,
                      const MissionsPass& missions) {
  handle_hook_events(st, ui, tail);
  if (missions) missions(st);
  check_quiet_agents(st, ui, render);
  enter_unsent_prompts(st, render);
  record_requests_taken(st);
}

AgentWatch::AgentWatch(std::weak_ptr<estado::AppState> state, std::shared_ptr<Ui> ui,
                       const std::filesystem::path& inbox, ScreenRenderer render, MissionsPass missions)
    : state_(std::move(state)),
      ui_(std::move(ui)),
      tail_(agents::open_event_tail(inbox)),
      render_(std::move(render)),
      missions_(std::move(missions)),
      thread_([this] { run_thread_body("app_lib::paineis", "vigia", [this] { run(); }); }) {}

AgentWatch::~AgentWatch() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void AgentWatch::run() {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      if (wake_.wait_for(lock, kPeriod, [this] { return stopping_; })) return;
    }
    auto st = state_.lock();
    if (!st) return;
    // What one pass throws must not end the watch: its agents would stay
    // starting and its missions stop for the rest of the session.
    run_round("app_lib::paineis", "da vigia dos agentes",
              [&] { agent_watch_pass(*st, *ui_, tail_, render_, missions_); });
  }
}

}  // namespace morvik::paineis
