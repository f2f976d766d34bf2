/*
 * Runs the whole set-up against a test window system and a temporary home, then checks what it
 * left on disk, among the managed objects and in the process-wide language. Each test builds its
 * own Start, seeds files or store rows under data() where it needs them, and only then runs the
 * set-up, which records every step's name in `trace`. A name is recorded before its step runs, so
 * after a failed start the last one is the step that failed. Seeding stores live in an inner
 * block, so they are closed before the set-up opens the same database.
 */
#include "desktop/app/setup.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/agents/catalogo.hpp"
#include "core/base/idioma.hpp"
#include "desktop/ditado/ditado_state.hpp"
#include "desktop/janela/test_window_system.hpp"
#include "desktop/limites/limites_state.hpp"
#include "desktop/paineis/vigia.hpp"
#include "tests/support/env.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::app {
namespace {

// A desktop start in a fresh home.
struct Start {
  // Members are destroyed in reverse order, so the App and the threads it manages end while the
  // window system and the home folder still exist.
  test::TempDir home;
  test::EnvGuard env;
  janela::test::TestWindowSystem windows;
  janela::App app{windows, {}};
  std::vector<std::string> trace;

  // The environment has to be in place before the set-up runs, because its steps work out the data
  // folder from it. The language is global to the process, so it is put back to Portuguese here
  // and again in the destructor; a test that switches to English does not affect the next.
  Start() {
    env.set("HOME", home.path().string());
    env.set("XDG_CONFIG_HOME", (home / ".config").string());
    env.set("LANGUAGE", "pt_BR");
    set_global_language(false);
  }
  ~Start() { set_global_language(false); }

  // Must name the same folder the set-up derives from XDG_CONFIG_HOME, or seeded files would go
  // unnoticed.
  std::filesystem::path data() const { return home / ".config/com.morvik.app"; }
  Resultado<void> run() {
    return app_setup(app, [this](std::string_view step) { trace.emplace_back(step); });
  }
};

template <class T>
bool is_managed(Start& start) {
  return start.app.managed().get<T>() != nullptr;
}

TEST(Setup, RunsEveryStepInOrderOnAFirstStart) {
  Start s;
  // What each step leaves behind, looked at as every later step begins and
  // after the last: a step's name must come with its own effect, in order.
  struct Effect {
    const char* step;
    std::function<bool(Start&)> seen;
  };
  const Effect effects[] = {
      {"criar_pasta_de_dados", [](Start& t) { return std::filesystem::is_directory(t.data()); }},
      {"criar_sessions", [](Start& t) { return std::filesystem::is_directory(t.data() / "sessions"); }},
      {"write_cli_shims", [](Start& t) { return std::filesystem::exists(t.data() / "bin/morvik"); }},
      {"open_store", [](Start& t) { return std::filesystem::exists(t.data() / "morvik.db"); }},
      {"manage_app_state", &is_managed<estado::AppState>},
      {"manage_ditado_state", &is_managed<ditado::DitadoState>},
      {"manage_limites_state", &is_managed<limites::LimitesState>},
      {"register_screenshot_shortcut",
       [](Start& t) { return t.windows.global_shortcuts == std::vector{janela::kAtalhoPrint}; }},
      {"spawn_agent_watch_thread", &is_managed<paineis::AgentWatch>},
      {"spawn_catalogue_thread", &is_managed<agents::CatalogoThread>},
  };
  // Row i holds which effects were visible as step i began; one more row is added after the last
  // step. The data folder, made by the fourth step, first shows in row 4, and trace[3] is
  // "criar_pasta_de_dados".
  std::vector<std::vector<bool>> seen_at_step;
  const auto look = [&] {
    std::vector<bool> now;
    for (const auto& effect : effects) now.push_back(effect.seen(s));
    seen_at_step.push_back(std::move(now));
  };
  ASSERT_TRUE(app_setup(s.app, [&](std::string_view step) {
    // Looks before the name is added, so the row shows only the work of earlier steps.
    look();
    s.trace.emplace_back(step);
  }));
  look();
  EXPECT_EQ(s.trace.size(), setup_steps().size());
  std::size_t previous = 0;
  for (std::size_t e = 0; e < std::size(effects); ++e) {
    SCOPED_TRACE(effects[e].step);
    std::size_t first = 0;
    while (first < seen_at_step.size() && !seen_at_step[first][e]) ++first;
    // Also guards the `first - 1` below, which would wrap around at zero.
    ASSERT_GE(first, 1u) << "there before any step ran";
    ASSERT_LT(first, seen_at_step.size()) << "never there";
    EXPECT_EQ(s.trace[first - 1], effects[e].step);
    // Strictly greater, so the table above must list its effects in step order, with at most one
    // for each step.
    EXPECT_GT(first, previous) << "out of order";
    previous = first;
  }
  EXPECT_EQ(s.trace.front(), "default_shell");
  EXPECT_TRUE(std::filesystem::is_directory(s.data() / "sessions"));
  EXPECT_TRUE(std::filesystem::exists(s.data() / "bin/morvik"));
  EXPECT_TRUE(std::filesystem::exists(s.data() / "bin/morvik.cmd"));
  EXPECT_TRUE(std::filesystem::exists(s.data() / "morvik.db"));
  // The set-up only works out this path; a start by itself writes no log.
  EXPECT_FALSE(std::filesystem::exists(s.data() / "agent-events.log"));
  auto st = s.app.managed().get<estado::AppState>();
  ASSERT_TRUE(st);
  EXPECT_EQ(st->events_log, s.data() / "agent-events.log");
  EXPECT_EQ(st->bin_dir, s.data() / "bin");
  EXPECT_EQ(st->sessions_dir, s.data() / "sessions");
  EXPECT_TRUE(st->workspace.lock()->tabs.empty());
  EXPECT_FALSE(is_english());
}

TEST(Setup, StoredEnglishSettingsSetTheLanguageBeforeTheStateIsBuilt) {
  Start s;
  {
    // The data folder does not exist yet, so this relies on open_store creating it.
    auto store = store::open_store(s.data() / "morvik.db");
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->set_app_state("settings", R"({"idioma":"en"})"));
  }
  ASSERT_TRUE(s.run());
  // Start chose Portuguese, so English can only come from the stored settings.
  EXPECT_TRUE(is_english());
}

TEST(Setup, TheStoredTabsReopenWithTheirActiveOne) {
  Start s;
  std::vector<std::int64_t> ids;
  {
    std::filesystem::create_directories(s.data());
    auto store = store::open_store(s.data() / "morvik.db");
    ASSERT_TRUE(store);
    for (const char* name : {"a", "b", "gone"}) {
      std::filesystem::create_directories(s.home / "projetos" / name);
      auto project = store->upsert_project(s.home / "projetos" / name);
      ASSERT_TRUE(project);
      ids.push_back(project->id);
    }
    // Saved as gone, a, b with b active. Once the folder of "gone" is removed, the tabs must come
    // back as a, b, in the saved order and with b still active.
    ASSERT_TRUE(store->save_open_tabs({ids[2], ids[0], ids[1]}, ids[1]));
  }
  std::filesystem::remove_all(s.home / "projetos/gone");
  ASSERT_TRUE(s.run());
  auto st = s.app.managed().get<estado::AppState>();
  ASSERT_TRUE(st);
  auto ws = st->workspace.lock();
  EXPECT_EQ(estado::tab_ids(*ws), (std::vector<std::int64_t>{ids[0], ids[1]}));
  EXPECT_EQ(ws->active, ids[1]);
}

// A mission the last run left open is held again before its panes are
// registered, so its commands, its view and its resume find it.
TEST(Setup, TheStoredMissionsReopenBeforeTheirPanesAreRegistered) {
  Start s;
  std::int64_t mission = 0;
  {
    std::filesystem::create_directories(s.data());
    std::filesystem::create_directories(s.home / "projetos/a");
    auto store = store::open_store(s.data() / "morvik.db");
    ASSERT_TRUE(store);
    auto project = store->upsert_project(s.home / "projetos/a");
    ASSERT_TRUE(project);
    auto id = store->insert_mission(project->id, "Monta o exemplo", "claude");
    ASSERT_TRUE(id);
    mission = *id;
    store::MissionRow row;
    // Reuses the id just inserted, so the upsert completes that mission and the count below stays
    // at one.
    row.id = mission;
    row.project_id = project->id;
    row.pedido = "Monta o exemplo";
    row.estado = "consolidada";
    row.agente_maestro = "claude";
    // The pane's name carries the mission id, as in "maestro-1-p" for mission 1, and is the key
    // looked up in pane_roles below.
    row.painel_maestro = "maestro-" + std::to_string(mission) + "-p";
    row.aba_aberta = true;
    ASSERT_TRUE(store->upsert_mission(row));
  }
  ASSERT_TRUE(s.run());
  auto st = s.app.managed().get<estado::AppState>();
  ASSERT_TRUE(st);
  {
    // The block releases this lock before pane_roles is locked.
    auto missions = st->open_missions.lock();
    ASSERT_EQ(missions->missions.size(), 1u);
    const auto& open = missions->missions.at(mission);
    EXPECT_EQ(open.project_path, s.home / "projetos/a");
    EXPECT_EQ(open.pedido, "Monta o exemplo");
    EXPECT_EQ(open.mission.estado, maestro::MissionState::consolidada);
  }
  auto roles = st->pane_roles.lock();
  const auto role = roles->find("maestro-" + std::to_string(mission) + "-p");
  ASSERT_NE(role, roles->end());
  ASSERT_TRUE(std::holds_alternative<estado::MaestroPane>(role->second));
  EXPECT_EQ(std::get<estado::MaestroPane>(role->second).mission, mission);
}

TEST(Setup, FailuresStopTheStartAtTheirStep) {
  struct Case {
    const char* name;
    std::function<void(Start&)> arrange;
    std::string last_step;
    std::string error;
  };
  // Each case breaks one early step. The message for the missing folder is in Portuguese because
  // the stored language is loaded only later. Without the two variables the migration step before
  // it finds no folder either, but passes over that without failing.
  const Case cases[] = {
      {"a file where the data folder goes", [](Start& s) { test::write_file(s.data(), "x"); }, "criar_pasta_de_dados",
       "Not a directory (os error 20)"},
      {"no roaming folder", [](Start& s) { s.env.unset("HOME"), s.env.unset("XDG_CONFIG_HOME"); }, "pasta_de_dados",
       "pasta de dados do app desconhecida"},
      {"a file where the sessions folder goes", [](Start& s) { test::write_file(s.data() / "sessions", "x"); },
       "criar_sessions", "Not a directory (os error 20)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Start s;
    c.arrange(s);
    auto result = s.run();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().texto, c.error);
    EXPECT_EQ(s.trace.back(), c.last_step);
    // All these steps come before "manage_app_state", so no state may be registered.
    EXPECT_FALSE(s.app.managed().get<estado::AppState>());
  }
}

TEST(Setup, AShimFolderThatCannotBeWrittenOnlyWarns) {
  Start s;
  morvik::test::LogCapture log;
  // A plain file where the shim folder belongs makes writing the shims fail; the step logs a
  // warning and falls back to the same path, so the start goes on.
  test::write_file(s.data() / "bin", "not a folder");
  ASSERT_TRUE(s.run());
  EXPECT_EQ(s.app.managed().get<estado::AppState>()->bin_dir, s.data() / "bin");
  EXPECT_TRUE(log.has("app_lib: atalho morvik não gravado: ")) << testing::PrintToString(log.lines());
}

}  // namespace
}  // namespace morvik::app
