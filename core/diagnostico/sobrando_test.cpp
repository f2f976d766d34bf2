/*
 * Exercises the search for processes left over from closed terminals, the spotting of agents
 * running outside the application, and the ending of a leftover. Most tests build a small invented
 * process listing and registry, pass them with a context of live and recently closed terminals,
 * and compare the answer exactly. Ending goes through injected kill and start time functions, so
 * those tests record pids and touch no real process. The last test runs the same path against the
 * operating system: it starts an orphan, sees it refused while its pane counts as open, then
 * classified, then ended.
 */
#include "core/diagnostico/sobrando.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include "core/base/idioma.hpp"
#include "tests/support/process.hpp"

namespace morvik::diagnostico {
namespace {

using plataforma::ProcessInfo;

// Its start in the base listing is "t100", the default app_start of entry(), so entries made with
// the defaults belong to the run that is asking.
constexpr std::uint32_t kApp = 100;
const char* const kPaneClosed = "O painel foi fechado e o processo não saiu.";
const char* const kLeftBehind = "Ficou para trás quando o Morvik fechou sem encerrar o painel.";

// An empty command line or start means "use the default", so this helper cannot produce a process
// with either one empty; a test that needs that clears the field afterwards.
ProcessInfo proc(std::uint32_t pid, std::uint32_t ppid, std::string name = "bash", std::string command_line = "",
                 std::string start = "") {
  if (command_line.empty()) command_line = name;
  if (start.empty()) start = "t" + std::to_string(pid);
  return {pid, ppid, start, name, command_line};
}

// The start follows the same "t<pid>" pattern as proc(), so entry(200) matches proc(200, ...)
// unless the row gives the process another start.
Entrada entry(std::uint32_t pid, std::uint32_t app_pid = kApp, std::string app_start = "t100") {
  return {pid, "t" + std::to_string(pid), "pane-" + std::to_string(pid), app_pid, app_start};
}

// A chain of init 1, shell 50 and application 100, which makes 50 and 1 the application's own
// ancestors.
std::vector<ProcessInfo> base_listing() { return {proc(1, 0, "init"), proc(50, 1, "shell"), proc(kApp, 50, "morvik")}; }

TEST(Sobrando, LeftoverReasons) {
  // The reasons are compared word for word, so the language has to be fixed before classifying.
  set_global_language(false);
  // Each row adds its processes to the base listing; the context holds live pids, recently closed
  // pids and the own pid, in that order. A pid alone identifies nothing: in the row with run 300
  // reused, 300 is still listed but started at "later" instead of "t300", so its run counts as
  // gone and 200 is a leftover.
  const struct {
    const char* name;
    std::vector<ProcessInfo> extra;
    Entrada registered;
    ContextoPaineis context;
    std::optional<std::string> reason;
  } cases[] = {
      {"gone", {}, entry(200), {{}, {}, kApp}, std::nullopt},
      {"id reused with another start",
       {proc(200, kApp, "bash", "", "other")},
       entry(200),
       {{}, {}, kApp},
       std::nullopt},
      {"pane open", {proc(200, kApp)}, entry(200), {{200}, {}, kApp}, std::nullopt},
      {"closed a moment ago", {proc(200, kApp)}, entry(200), {{}, {200}, kApp}, std::nullopt},
      {"this run, still under a parent", {proc(200, kApp)}, entry(200), {{}, {}, kApp}, kPaneClosed},
      {"this run, orphaned", {proc(200, 1)}, entry(200), {{}, {}, kApp}, kLeftBehind},
      {"another live run",
       {proc(300, 1, "morvik", "", "t300"), proc(200, 300)},
       entry(200, 300, "t300"),
       {{}, {}, kApp},
       std::nullopt},
      {"another run whose id was reused",
       {proc(300, 1, "morvik", "", "later"), proc(200, 300)},
       entry(200, 300, "t300"),
       {{}, {}, kApp},
       kLeftBehind},
      {"another run gone", {proc(200, 1)}, entry(200, 300, "t300"), {{}, {}, kApp}, kLeftBehind},
      {"the meter", {proc(200, 1, "bash", "run MorvikMedidor")}, entry(200), {{}, {}, kApp}, std::nullopt},
      {"our own parent", {}, entry(50), {{}, {}, kApp}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto listing = base_listing();
    listing.insert(listing.end(), c.extra.begin(), c.extra.end());
    const auto result = classify_processes(listing, {c.registered}, c.context);
    if (!c.reason) {
      EXPECT_TRUE(result.sobrando.empty());
      continue;
    }
    // Stops the test here, because the next lines index the first element.
    ASSERT_EQ(result.sobrando.size(), 1u);
    EXPECT_EQ(result.sobrando[0].motivo, *c.reason);
    EXPECT_EQ(result.sobrando[0].painel, c.registered.painel);
  }
}

TEST(Sobrando, AgentRecognition) {
  // Names match without regard to case. For node the agent is looked for in the arguments, not in
  // the path of node itself, and an empty name is no agent even when the command line says claude.
  const struct {
    const char* name;
    ProcessInfo process;
    bool agent;
  } cases[] = {
      {"plain name", proc(1, 0, "Codex"), true},
      {"node with a codex folder", proc(1, 0, "node", "node /usr/lib/codex/bin/cli.js"), true},
      {"node under Claude-Code", proc(1, 0, "node", "node C:\\x\\Claude-Code\\cli.js --flag"), true},
      {"node naming no agent", proc(1, 0, "node", "node /srv/app.js"), false},
      {"node whose first word is the only agent name", proc(1, 0, "node", "/opt/claude/node server.js"), false},
      {"inside an application bundle", proc(1, 0, "claude", "/A/Claude.app/Contents/MacOS/claude -x"), false},
      {"empty name", proc(1, 0, "", "claude"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_agent_process(c.process), c.agent);
  }
}

TEST(Sobrando, OutsideAgentsAreTopmostSortedAndCapped) {
  auto listing = base_listing();
  listing.push_back(proc(900, 1, "claude"));
  listing.push_back(proc(901, 900, "node", "node /x/claude-code/cli.js"));
  listing.push_back(proc(400, kApp, "codex"));  // under the application itself
  listing.push_back(proc(500, 1, "bash"));
  listing.push_back(proc(501, 500, "opencode"));  // under a live pane
  // Added in descending order, 2000 down to 1941. With 900 that makes 61 candidates, so the cap
  // must come after the sort: the 50 kept are 900 and 1941 to 1989. Capping first would lose 1941.
  for (std::uint32_t i = 0; i < 60; ++i) listing.push_back(proc(2000 - i, 1, "agy"));
  const auto result = classify_processes(listing, {}, {{500}, {}, kApp});
  ASSERT_EQ(result.agentes_fora.size(), 50u);
  EXPECT_EQ(result.agentes_fora[0], (AgenteFora{"claude", 900, 1}));
  EXPECT_EQ(result.agentes_fora[1].pid, 1941u);
  for (const auto& agent : result.agentes_fora) EXPECT_NE(agent.pid, 901u);
}

TEST(Sobrando, DescendantsDeepestFirstEvenWithParentLoops) {
  const std::vector<ProcessInfo> listing = {proc(10, 1),  proc(11, 10), proc(12, 11),
                                            proc(13, 10), proc(20, 21), proc(21, 20)};
  // Level by level the descendants are 11, 13, then 12; the expected order is that list reversed,
  // so no child comes after its parent.
  EXPECT_EQ(process_descendants(listing, 10), (std::vector<std::uint32_t>{12, 13, 11}));
  // 20 and 21 are each other's parent. The walk must stop there and must not return the root as
  // its own descendant.
  EXPECT_EQ(process_descendants(listing, 20), (std::vector<std::uint32_t>{21}));
  // The index holds pointers into the listing, which therefore has to outlive it and stay
  // unmodified.
  const ProcessIndex index = {{20, &listing[4]}, {21, &listing[5]}};
  EXPECT_EQ(ancestor_chain(index, 20), (std::unordered_set<std::uint32_t>{20, 21}));
}

TEST(Sobrando, EndingRefusalsInOrder) {
  set_global_language(false);
  auto listing = base_listing();
  listing.push_back(proc(200, 1));
  listing.push_back(proc(201, 200));
  listing.push_back(proc(202, 201, "bash", "MorvikMedidor"));
  listing.push_back(proc(300, 1, "x", "ZandorethMedidor"));
  listing.push_back(proc(400, kApp));
  // 300 is registered and orphaned like a real leftover, so its refusal can come only from its
  // being the meter.
  const std::vector<Entrada> registry = {entry(200), entry(300), entry(400)};
  std::vector<std::uint32_t> killed;
  const KillOperation kill = [&](std::uint32_t pid) -> Resultado<void> {
    killed.push_back(pid);
    return {};
  };
  const StartTimeOperation same = [](std::uint32_t pid) {
    return std::optional<std::string>("t" + std::to_string(pid));
  };
  // Stands for a pid that passed to another process after the listing was taken: listing and
  // request still agree on "t200", and only this fresh reading differs.
  const StartTimeOperation changed = [](std::uint32_t) { return std::optional<std::string>("new"); };
  const ContextoPaineis context{{400}, {}, kApp};

  const struct {
    const char* name;
    std::uint32_t pid;
    std::string inicio;
    StartTimeOperation start;
    std::string error;
  } refusals[] = {
      {"ourselves", kApp, "t100", same, "Esse processo é o próprio Morvik."},
      {"our parent", 50, "t50", same, "Esse processo é o próprio Morvik."},
      {"the meter", 300, "t300", same, "Esse processo é o medidor da barra de menus."},
      {"a live pane", 400, "t400", same, "Esse processo pertence a um painel aberto."},
      {"start time from an old report", 200, "old", same, "Esse processo já não está sobrando."},
      {"restarted since", 200, "t200", changed, "Esse processo já não está sobrando."},
  };
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.name);
    const auto result = end_leftover_process(c.pid, c.inicio, listing, registry, context, kill, c.start);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().texto, c.error);
  }
  // A refusal must come before the first kill, descendants included.
  EXPECT_TRUE(killed.empty());

  ASSERT_TRUE(end_leftover_process(200, "t200", listing, registry, context, kill, same));
  EXPECT_EQ(killed, (std::vector<std::uint32_t>{201, 200})) << "the meter below it is spared";

  const KillOperation failing = [](std::uint32_t) -> Resultado<void> { return falha("acesso negado"); };
  const auto failed = end_leftover_process(200, "t200", listing, registry, context, failing, same);
  ASSERT_FALSE(failed);
  // The kill fails for child 201 as well, yet the error names 200, the process the user picked.
  EXPECT_EQ(failed.error().texto, "Não consegui encerrar o processo 200: acesso negado");
}

TEST(Sobrando, OnlyDescendantsStillStartedAsListedAreEnded) {
  auto listing = base_listing();
  listing.push_back(proc(200, 1));
  listing.push_back(proc(201, 200));  // ended since; its pid went to another program
  listing.push_back(proc(202, 201));
  listing.push_back(proc(203, 200));
  listing.back().start_time.clear();  // its start could not be read
  const std::vector<Entrada> registry = {entry(200)};
  std::vector<std::uint32_t> killed;
  const KillOperation kill = [&](std::uint32_t pid) -> Resultado<void> {
    killed.push_back(pid);
    return {};
  };
  const StartTimeOperation now = [](std::uint32_t pid) {
    return std::optional<std::string>(pid == 201 ? "new" : "t" + std::to_string(pid));
  };
  ASSERT_TRUE(end_leftover_process(200, "t200", listing, registry, {{}, {}, kApp}, kill, now));
  // 201 is skipped because it now starts at "new", and 203 because an empty listed start proves
  // nothing. 202 is still ended although its parent was skipped: each descendant is judged by its
  // own start.
  EXPECT_EQ(killed, (std::vector<std::uint32_t>{202, 200}));
}

}  // namespace
}  // namespace morvik::diagnostico

namespace morvik::diagnostico {
namespace {

// A real orphan: a child in its own session whose parent has exited.
TEST(SobrandoReal, OrphanIsFoundAndEndedWhileALivePaneIsRefused) {
  set_global_language(false);
  // The shell prints the background pid and exits, which orphans the child. The redirection keeps
  // sleep from holding the captured output open, and the 120 seconds bound its life if the test
  // stops early.
  const auto started = test::run_process({"/bin/sh", "-c", "setsid sleep 120 >/dev/null 2>&1 & echo $!"});
  const auto orphan = static_cast<std::uint32_t>(std::stoul(started.out));
  const auto orphan_start = plataforma::process_start_time(orphan);
  ASSERT_TRUE(orphan_start);
  const auto own = static_cast<std::uint32_t>(getpid());
  // The test process plays the application, so the entry belongs to the current run.
  const std::vector<Entrada> registry = {
      {orphan, *orphan_start, "pane-1", own, plataforma::process_start_time(own).value_or("")}};
  const KillOperation kill = [](std::uint32_t pid) {
    return plataforma::kill_process_tree(static_cast<std::int32_t>(pid));
  };

  auto listing = plataforma::list_processes();
  ASSERT_TRUE(listing);
  // Has to run before the successful ending below, while the orphan is alive and its only
  // protection is being listed as a live pane.
  const auto refused = end_leftover_process(orphan, *orphan_start, *listing, registry, {{orphan}, {}, own}, kill,
                                            plataforma::process_start_time);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().texto, "Esse processo pertence a um painel aberto.");

  const ContextoPaineis context{{}, {}, own};
  const auto classification = classify_processes(*listing, registry, context);
  ASSERT_EQ(classification.sobrando.size(), 1u);
  EXPECT_EQ(classification.sobrando[0].pid, orphan);
  EXPECT_EQ(classification.sobrando[0].nome, "sleep");

  ASSERT_TRUE(
      end_leftover_process(orphan, *orphan_start, *listing, registry, context, kill, plataforma::process_start_time));
  // The process may take a moment to disappear after the kill returns, so its start time is polled
  // until none can be read.
  EXPECT_TRUE(test::wait_until([&] { return !plataforma::process_start_time(orphan); }));
}

}  // namespace
}  // namespace morvik::diagnostico
