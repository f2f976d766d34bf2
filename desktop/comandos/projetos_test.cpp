/*
 * Sends the project and settings commands as JSON through a test frame and compares the text that
 * comes back, `ok` plus the result or `erro` plus a message, with the shared application state:
 * tabs, store, terminals and agent watches. Opening and activating answer before git has read the
 * folder, so a test that looks at notices or repository marks first waits for the event that ends
 * each reading. A store starts empty in each test, so projects are numbered from 1 in the order
 * they are first opened, and the expected texts rely on those numbers.
 */
#include "desktop/comandos/projetos.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <algorithm>
#include <functional>
#include <thread>

#include "core/base/idioma.hpp"
#include "desktop/comandos/test_frame.hpp"
#include "desktop/estado/projetos.hpp"
#include "desktop/estado/test_app_state.hpp"
#include "desktop/estado/test_sem_git.hpp"
#include "tests/support/env.hpp"
#include "tests/support/git_repo.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::comandos {
namespace {

// A pane's terminal running `script` through /bin/sh in `folder`.
pty::PtySpawnRequest shell_in(const std::filesystem::path& folder, std::string script) {
  pty::PtySpawnRequest request;
  request.cwd = folder;
  // The script travels as the single argument after `-c`, so it may hold shell syntax such as
  // `echo pronto; exec cat`.
  request.command = pty::PtyCommand{"/bin/sh", {"-c", std::move(script)}};
  request.cols = 90;
  request.rows = 30;
  return request;
}

// Whether a git started now would hold the window up: on the window's thread
// (the test's, which drains the calls), or under the workspace or store lock,
// which the window and every tab command wait on.
std::thread::id window_thread;
// Compares with `window_thread`, which the `Projects` constructor fills in; until then its default
// value equals no running thread's id, and only the two locks would count.
bool holds_the_window(const estado::AppState& s) {
  return std::this_thread::get_id() == window_thread || s.workspace.held_here() || s.store.held_here();
}
constexpr const char* kHoldsTheWindow = "window's thread, or the workspace or store lock";

// Members are destroyed in reverse order, so the state and the frame let go before the temporary
// directories they work in; keep the directories declared first.
struct Projects : ::testing::Test {
  morvik::test::TempDir data;
  morvik::test::TempDir folders;
  morvik::test::EnvGuard env;
  test::TestFrame frame;
  // The frame manages this same object, so what a command changes can be checked here directly,
  // and a test may replace the workspace behind the commands' back to stand for a new start.
  std::shared_ptr<estado::AppState> st;

  // The state must be managed before the first call, or each command that asks for it answers an
  // error. The window `main` must exist too, because `told` looks up its scripts by that label.
  Projects() {
    window_thread = std::this_thread::get_id();
    // The settings test expects the language `sistema` to resolve to `pt`, so the language is
    // pinned here instead of being left to the machine that runs the tests.
    env.set("LANGUAGE", "pt_BR");
    set_global_language(false);
    st = estado::test::make_app_state(data);
    frame.app.managed().manage(st);
    // Registered without missions, so `close_project` skips both of their steps here; the last
    // test of the file covers them.
    registrar_comandos_de_projetos(frame.comandos);
    janela::WindowConfig main;
    main.label = "main";
    (void)frame.app.create_window(main);
  }

  std::string folder(const std::string& name) {
    std::filesystem::create_directories(folders / name);
    // Projects are stored under their canonical path, so the path is resolved here as well; a
    // temporary directory reached through a link would otherwise not match the expected text.
    return std::filesystem::canonical(folders / name).string();
  }
  // `args` is pasted in as it stands and must already be valid JSON; the doubled braces are how
  // fmt writes a single one.
  std::string call(const std::string& cmd, const std::string& args = "{}") {
    return frame.call(fmt::format(R"({{"cmd":"{}","args":{}}})", cmd, args));
  }
  // The path goes through the JSON library to be escaped, which also means it has to be valid
  // UTF-8: `dump` throws on anything else.
  std::string open(const std::string& path) { return call("open_project", nlohmann::json{{"path", path}}.dump()); }
  std::vector<std::int64_t> tabs() { return estado::tab_ids(*st->workspace.lock()); }
  // The workspace each end of git's reading of a folder told the page, in
  // order, once at least `n` were told.
  std::vector<std::string> told(std::size_t n) {
    // The text before the first `null` of a sample delivery script serves as the prefix that marks
    // this event's deliveries, and a payload begins right where that prefix ends.
    const std::string head = janela::event_delivery_script(kProjetoLido, "");
    const std::string start = head.substr(0, head.find("null"));
    std::vector<std::string> payloads;
    // The window's scripts pile up over the whole test, so each pass clears the list and collects
    // again from the first one; otherwise the same event would be counted twice.
    morvik::test::wait_until([&] {
      frame.windows.drain();
      payloads.clear();
      for (const auto& script : frame.windows.windows.at("main").scripts) {
        if (!script.starts_with(start)) continue;
        // Cuts the prefix off the front and the closing `);void 0` off the back, which leaves the
        // bare JSON of the workspace.
        payloads.push_back(
            script.substr(start.size(), script.size() - start.size() - std::string_view(");void 0").size()));
      }
      return payloads.size() >= n;
    });
    // A wait that ran out still returns what was found, so a caller that needs `n` entries checks
    // the size. With `n` at 0 a single pass is enough, which gives the events told so far.
    return payloads;
  }
  // The workspace the `n`th reading told.
  std::string read(std::size_t n) {
    // `n` counts from 1, over all the readings since the test began. The `ok ` put in front lets
    // the result be compared directly with a command's answer.
    const auto payloads = told(n);
    return payloads.size() >= n ? "ok " + payloads[n - 1] : "not told";
  }
  // The project must be open, since the lookup is used without a check, so a test that closes a
  // project asks for its pane beforehand. Only the first pane of the layout is given.
  std::string pane_of(std::int64_t id) {
    auto ws = st->workspace.lock();
    return estado::layout_pane_ids(estado::find_open_project(*ws, id)->layout).front();
  }
};

TEST_F(Projects, WorkspaceViewIsWrittenByteForByte) {
  EXPECT_EQ(call("workspace"), R"(ok {"tabs":[],"active":null,"warnings":{},"semGit":[],"lendoGit":[]})");
  const auto p = folder("p");
  // A lone `{` is JSON cut short: the file cannot be read, yet the project has to open with the
  // defaults and a notice.
  morvik::test::write_file(std::filesystem::path(p) / ".morvik/projeto.json", "{");
  const std::string view = open(p);
  const std::string pane = pane_of(1);
  const std::string warning = st->workspace.lock()->warnings.at(1);
  EXPECT_EQ(warning, p + "/.morvik/projeto.json não foi lido; o projeto segue com os padrões.\n"
                         "projeto.json inválido: o arquivo acaba dentro de um objeto na linha 1, coluna 1");
  // Only the marks are left variable: the notice about the file is there from the opening answer
  // on, while `semGit` can be filled only once git has read the folder.
  const auto written = [&](const char* marks) {
    return fmt::format(R"(ok {{"tabs":[{{"project":{{"id":1,"name":"p","path":"{}"}},)"
                       R"("layout":{{"type":"pane","id":"{}"}}}}],"active":1,"warnings":{{"1":{}}},{}}})",
                       p, pane, nlohmann::json(warning).dump(), marks);
  };
  EXPECT_EQ(view, written(R"("semGit":[],"lendoGit":[1])"));
  EXPECT_EQ(read(1), written(R"("semGit":[1],"lendoGit":[])"));
  EXPECT_EQ(read(1), call("workspace"));
}

// The notice names the file and each value left out, while the rest of the
// file applies; it goes once the file, mended, is read again, and so does
// the mark of a folder that is no repository once it becomes one.
TEST_F(Projects, AProjectFileReadsAgainWhenTheProjectIsShownOrAskedFor) {
  const auto p = folder("p");
  const auto q = folder("q");
  const std::filesystem::path file = std::filesystem::path(p) / ".morvik/projeto.json";
  // One good value beside two of the wrong type, so that the agent must apply while `copiar` and
  // `vocabulario` are each named in the notice.
  morvik::test::write_file(file, R"({"agentePadrao": "codex", "copiar": ".env", "vocabulario": "x"})");
  EXPECT_NE(open(p).find(R"("agent":"codex")"), std::string::npos);
  open(q);
  // Both openings' readings are waited for, so the marks below are settled and the next reading
  // told is surely the third, the one `read(3)` asks for.
  told(2);
  EXPECT_EQ(st->workspace.lock()->warnings.at(1),
            file.string() +
                ": estes valores foram ignorados, o resto do arquivo vale.\n"
                "copiar inválido em projeto.json: precisa ser uma lista de textos, veio \".env\" (ignorado)\n"
                "vocabulario inválido em projeto.json: precisa ser uma lista de textos, veio \"x\" (ignorado)");
  EXPECT_EQ(st->workspace.lock()->sem_git, (std::set<std::int64_t>{1, 2}));

  morvik::test::write_file(file, R"({"agentePadrao": "codex"})");
  // Turns `p` into a repository while `q` stays a plain folder, so the marks must go from {1, 2}
  // to {2}.
  ASSERT_EQ(morvik::test::run_process({"/usr/bin/git", "init", "-q", p}).exit_code, 0);
  EXPECT_TRUE(call("activate_project", R"({"id":1})").contains(R"("active":1,)"));
  EXPECT_TRUE(read(3).ends_with(R"("active":1,"warnings":{},"semGit":[2],"lendoGit":[]})")) << read(3);
  morvik::test::write_file(std::filesystem::path(q) / ".morvik/projeto.json", "[]");
  // `projeto_reler` reads before it answers, so the new notice is in the answer itself and no
  // event is waited for. A JSON array parses, but is no valid project file.
  EXPECT_NE(call("projeto_reler", R"({"id":2})").find(R"("warnings":{"2":)"), std::string::npos);
  // Reading project 2 again must not bring it to the front.
  EXPECT_EQ(st->workspace.lock()->active, 1);
  EXPECT_EQ(call("projeto_reler", R"({"id":9})"), "erro projeto não está aberto");
}

TEST_F(Projects, AFolderWhosePathIsNotUtf8IsRefusedAndNeverBecomesATab) {
  // The byte E9 ends the name with no continuation bytes, which is not valid UTF-8. The link gives
  // the folder an ASCII spelling that can travel in the JSON call, so the refusal must come from
  // the resolved path.
  std::filesystem::create_directories(folders / "caf\xe9");
  std::filesystem::create_directory_symlink(folders / "caf\xe9", folders / "cafe");
  const auto answer = open((folders / "cafe").string());
  EXPECT_TRUE(answer.starts_with("erro O caminho ")) << answer;
  EXPECT_TRUE(answer.ends_with(" tem caracteres que não são UTF-8 válido. Renomeie a pasta e abra de novo.")) << answer;
  EXPECT_TRUE(tabs().empty());
  EXPECT_EQ(call("workspace"), R"(ok {"tabs":[],"active":null,"warnings":{},"semGit":[],"lendoGit":[]})");
  // The refusal leaves no row in the store either, so the folder cannot turn up among the recent
  // projects.
  EXPECT_TRUE(st->store.lock()->recent_projects(8)->empty());
}

TEST_F(Projects, OneTabPerFolderHoweverItIsWritten) {
  const auto p = folder("p");
  for (const auto& spelling : {p, p + "/", p + "/.", p + "//"}) {
    SCOPED_TRACE(spelling);
    EXPECT_TRUE(open(spelling).starts_with("ok "));
  }
  EXPECT_EQ(tabs(), (std::vector<std::int64_t>{1}));
  // A folder never opened is not found; one that was a project no longer exists.
  EXPECT_EQ(open((folders / "missing").string()),
            fmt::format("erro A pasta {} não foi encontrada.", (folders / "missing").string()));
  // This folder is already stored as a project, hence the other message; it repeats the path as it
  // was typed, final slash included.
  std::filesystem::remove_all(p);
  EXPECT_EQ(open(p + "/"), fmt::format("erro A pasta {}/ não existe mais. Escolha outra.", p));
}

TEST_F(Projects, ADefaultAgentGoesToTheFirstPaneOfANewLayout) {
  const auto p = folder("p");
  morvik::test::write_file(std::filesystem::path(p) / ".morvik/projeto.json", R"({"agentePadrao":"codex"})");
  EXPECT_NE(open(p).find(R"("agent":"codex")"), std::string::npos);
  auto saved = st->store.lock()->load_layout(1);
  // Two checks in one: the read succeeded, and a layout was found. Opening must have stored the
  // layout, not just kept it in memory.
  ASSERT_TRUE(saved && *saved);
}

TEST_F(Projects, ActivateReorderRenameAndClose) {
  for (const char* name : {"a", "b", "c"}) open(folder(name));
  EXPECT_EQ(call("activate_project", R"({"id":99})"), "erro projeto não está aberto");
  // Fails while the arguments are decoded, so the command's body does not run and the active tab
  // stays as it was.
  EXPECT_EQ(call("activate_project"),
            "erro invalid args `id` for command `activate_project`: command "
            "activate_project missing required key id");
  EXPECT_TRUE(call("activate_project", R"({"id":2})").starts_with("ok "));
  EXPECT_EQ(st->workspace.lock()->active, 2);

  // Listed tabs come first in the order given, the unknown 99 is skipped, and the open tab left
  // out goes to the end: [1, 2, 3] with [3, 99, 1] becomes [3, 1, 2].
  EXPECT_TRUE(call("tabs_reorder", R"({"ids":[3,99,1]})").starts_with("ok "));
  EXPECT_EQ(tabs(), (std::vector<std::int64_t>{3, 1, 2}));
  auto stored = st->store.lock()->load_open_tabs();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->tabs.size(), 3u);
  EXPECT_EQ(stored->tabs[0].id, 3);
  EXPECT_EQ(stored->active, 2);

  EXPECT_NE(call("project_rename", R"({"id":1,"name":"  Apelido  "})").find(R"("name":"Apelido")"), std::string::npos);
  // Renaming asks the store, not the open tabs, so an unknown id gets another message than
  // activating one does.
  EXPECT_EQ(call("project_rename", R"({"id":77,"name":"x"})"), "erro projeto não encontrado");

  // [3, 1, 2], active 2 (the last): closing it makes the new last tab active.
  EXPECT_TRUE(call("close_project", R"({"id":2})").starts_with("ok "));
  EXPECT_EQ(st->workspace.lock()->active, 1);
  // Now the first of [3, 1] is the active one; closing it leaves [1], with 1 active.
  call("activate_project", R"({"id":3})");
  call("close_project", R"({"id":3})");
  EXPECT_EQ(st->workspace.lock()->active, 1);
  EXPECT_EQ(call("close_project", R"({"id":1})"),
            R"(ok {"tabs":[],"active":null,"warnings":{},"semGit":[],"lendoGit":[]})");
  // The outer value is the success of the read; the empty optional inside says that no active
  // project is stored once the last tab has closed.
  EXPECT_EQ(*st->store.lock()->get_app_state("active_project"), std::nullopt);
  // 3.0 is a whole number but written as a floating point one, and an integer argument does not
  // accept it.
  EXPECT_EQ(call("close_project", R"({"id":3.0})"),
            "erro invalid args `id` for command `close_project`: invalid type: floating point `3.0`, expected i64");
}

TEST_F(Projects, ARestartRestoresTabsAndActiveAndSkipsADeletedFolder) {
  for (const char* name : {"a", "b", "c"}) open(folder(name));
  call("activate_project", R"({"id":2})");
  // Rebuilds the workspace from the store alone, as a new start does, so it shows what was really
  // saved.
  auto restored = estado::restore_projects(*st->store.lock());
  EXPECT_EQ(estado::tab_ids(restored), (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_EQ(restored.active, 2);
  // The same pane id comes back, so what is stored by pane, such as its scrollback, still finds
  // its terminal.
  EXPECT_EQ(estado::layout_pane_ids(restored.tabs[0].layout), std::vector<std::string>{pane_of(1)});

  // The deleted folder is the active tab's, so the restore must also choose another one: 1 out of
  // [1, 3].
  std::filesystem::remove_all(folders / "b");
  restored = estado::restore_projects(*st->store.lock());
  EXPECT_EQ(estado::tab_ids(restored), (std::vector<std::int64_t>{1, 3}));
  EXPECT_EQ(restored.active, 1);
}

TEST_F(Projects, AFailedTabSaveStillEndsWhatRanInTheClosedProject) {
  open(folder("a"));
  const auto pane = pane_of(1);
  // `exec cat` puts a program that waits for input in the shell's place, so the terminal is still
  // running when the project closes.
  ASSERT_TRUE(st->pty.spawn_terminal(pane, shell_in(folders.path(), "echo pronto; exec cat")));
  // Without this wait the project could close before the word was printed, and there would be no
  // history to find saved.
  ASSERT_TRUE(
      morvik::test::wait_until([&] { return st->pty.terminal_snapshot(pane).value_or("").contains("pronto"); }));
  st->pending_sessions.lock()->emplace(pane, estado::PendingSession{});

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((data / "morvik.db").c_str(), &db), SQLITE_OK);
  // Added through a second connection to the same database file, the trigger aborts each delete of
  // a stored tab, so saving the tab list fails while the scrollback can still be written.
  const int made = sqlite3_exec(
      db, "CREATE TRIGGER tabs_frozen BEFORE DELETE ON open_tab BEGIN SELECT RAISE(ABORT, 'disco cheio'); END", nullptr,
      nullptr, nullptr);
  // Closed before the result is checked, because a failed assertion leaves the test at once and
  // would leave the connection open.
  sqlite3_close(db);
  ASSERT_EQ(made, SQLITE_OK);

  const auto answer = call("close_project", R"({"id":1})");
  EXPECT_TRUE(answer.starts_with("erro ") && answer.contains("disco cheio")) << answer;
  // The error concerns only the stored list: in memory the tab is gone, and the teardown ran all
  // the same.
  EXPECT_TRUE(tabs().empty());
  EXPECT_FALSE(st->pty.terminal_exists(pane));
  EXPECT_FALSE(st->pending_sessions.lock()->contains(pane));
  const auto saved = st->store.lock()->load_scrollback(pane);
  ASSERT_TRUE(saved && *saved);
  EXPECT_TRUE((*saved)->contains("pronto"));
  frame.windows.drain();
}

TEST_F(Projects, ClosingForgetsThePanesAgentWatchAndBrowserFiles) {
  open(folder("a"));
  open(folder("b"));
  const auto closed = pane_of(1);
  const auto kept = pane_of(2);
  // Both panes get the same traces, so the checks on `kept` show that the clean-up touches the
  // closed project's pane alone.
  for (const auto& pane : {closed, kept}) {
    st->trackers.insert_tracker(pane);
    morvik::test::write_file(st->sessions_dir / (pane + ".navegador.json"), "{}");
  }
  const auto profile = std::filesystem::path(folder("a")) / ".morvik" / "browser" / (closed + "-devtools");
  std::filesystem::create_directories(profile);

  ASSERT_TRUE(call("close_project", R"({"id":1})").starts_with("ok "));
  EXPECT_EQ(st->trackers.tracker_state(closed), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(st->sessions_dir / (closed + ".navegador.json")));
  EXPECT_FALSE(std::filesystem::exists(profile));
  EXPECT_TRUE(st->trackers.tracker_state(kept).has_value());
  EXPECT_TRUE(std::filesystem::exists(st->sessions_dir / (kept + ".navegador.json")));
  frame.windows.drain();
}

// Opening a project, showing it and reading it again ask git about its
// folder, so they run off the window's thread with no tab lock held.
TEST_F(Projects, ReadTheirFolderOffTheWindowThreadWithNoTabLockHeld) {
  const auto path = folder("a");
  morvik::test::write_file(std::filesystem::path(path) / ".morvik" / "projeto.json", "{");
  // Stays in force until the test ends, so it covers the background readings of the opening and
  // the activation as well as the direct one of `projeto_reler`.
  const estado::test::NoGitUnder checked(*st, &holds_the_window, kHoldsTheWindow);
  ASSERT_TRUE(open(path).starts_with("ok "));
  EXPECT_TRUE(read(1).contains(R"("warnings":{"1":)"));
  morvik::test::write_file(std::filesystem::path(path) / ".morvik" / "projeto.json", "{}");
  ASSERT_TRUE(call("activate_project", R"({"id":1})").starts_with("ok "));
  EXPECT_TRUE(read(2).contains(R"("warnings":{},)"));
  EXPECT_TRUE(call("projeto_reler", R"({"id":1})").starts_with("ok "));
  EXPECT_EQ(call("projeto_reler", R"({"id":2})"), "erro projeto não está aberto");
}

// git's next reading of a folder, held at a pipe in its first call until
// `release`, as an include that is a FIFO holds it.
struct HeldReading {
  // Declared before `gate`, whose path is built from it.
  morvik::test::TempDir outside;
  std::filesystem::path gate = outside / "porta";
  morvik::test::GitFault slow{"rev-parse --git-dir"};
  bool released = false;

  HeldReading() {
    EXPECT_EQ(mkfifo(gate.c_str(), 0600), 0);
    // Opening a FIFO for reading blocks until someone opens it for writing, which is what holds
    // git. `once` keeps the hold to a single call, so other tabs' readings pass.
    slow.before(fmt::format("read _ < '{}'", gate.string())).once();
  }
  ~HeldReading() {
    // A git still held is let go even when an assertion ended the test early. If none ever reached
    // the pipe nothing is written, since opening it with no reader would block the test itself.
    if (slow.fired() && !released) release();
  }
  void release() {
    // The newline completes the shell's `read`, and git then goes on.
    morvik::test::write_file(gate, "\n");
    released = true;
  }
};

// Opening a project, showing one and the first workspace of a start answer
// while git's reading of the folder waits; so does every other tab, and the
// reading, once git goes on, fills the notices and marks and leaves the tab
// chosen last shown.
TEST_F(Projects, AnswerWhileGitReadsTheFolderAndTellTheReadingWhenItEnds) {
  struct Case {
    const char* name;
    std::function<std::string(Projects&)> ask;
    // The project that must end up marked as having no repository. `a` and `b` keep ids 1 and 2
    // each time they are reopened, so `novo`, the third folder stored, gets 3.
    std::int64_t read;
  };
  const Case cases[] = {
      {"opening", [](Projects& t) { return t.open(t.folder("novo")); }, 3},
      {"showing", [](Projects& t) { return t.call("activate_project", R"({"id":1})"); }, 1},
      {"the start",
       [](Projects& t) {
         // Restored in a statement of its own, so the store's lock is released before the
         // workspace's is taken. The commands take the workspace first and the store inside it;
         // holding them the other way round could deadlock.
         auto restored = estado::restore_projects(*t.st->store.lock());
         *t.st->workspace.lock() = std::move(restored);
         return t.call("workspace");
       },
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto id : tabs())
      ASSERT_TRUE(call("close_project", fmt::format(R"({{"id":{}}})", id)).starts_with("ok "));
    // The cases share one fixture and its events add up, so each one counts from here.
    const std::size_t before = told(0).size();
    for (const char* name : {"a", "b"}) open(folder(name));
    // The readings of `a` and `b` must be over before the hold is set, or one of them would run
    // into the pipe instead of the reading under test.
    told(before + 2);
    HeldReading held;
    const std::string answer = c.ask(*this);
    EXPECT_TRUE(answer.starts_with("ok ")) << answer;
    // From here on git is known to be waiting, so the activation below really is answered during a
    // held reading.
    ASSERT_TRUE(morvik::test::wait_until([&] { return held.slow.fired(); }));
    EXPECT_TRUE(call("activate_project", R"({"id":2})").contains(R"("active":2,)"));
    held.release();
    // The last reading told has every folder read.
    ASSERT_TRUE(morvik::test::wait_until([&]() -> bool {
      // The held reading and the one started by the activation may end in either order, so the
      // check looks at the latest event until no folder is left to read.
      const auto last = nlohmann::json::parse(told(0).back());
      const auto& marked = last["semGit"];
      return last["lendoGit"].empty() && std::find(marked.begin(), marked.end(), c.read) != marked.end();
    })) << told(0).back();
    EXPECT_EQ(nlohmann::json::parse(told(0).back())["active"], 2);
    // The stored choice is checked too: a reading that ends late must not put an earlier tab back
    // as the active one.
    const auto stored = st->store.lock()->load_open_tabs();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->active, 2);
  }
}

// A folder whose git waits on an include that is a FIFO opens at once; the
// reading, stopped at git's bound, says why in the project's notice.
TEST_F(Projects, AFolderWhoseGitNeverAnswersSaysWhyOnceGitsBoundIsMet) {
  const morvik::test::GitEnvironment git_env;
  const morvik::test::GitRepo repo;
  repo.commit({{"README.md", "x"}});
  // git resolves a relative include against the folder of the config file that names it, here
  // `.git`. The setting is written before the pipe exists, because a git run afterwards would
  // block on it.
  ASSERT_EQ(morvik::test::run_process({"/usr/bin/git", "-C", repo.path().string(), "config", "include.path", "fifo"})
                .exit_code,
            0);
  ASSERT_EQ(mkfifo((repo.path() / ".git" / "fifo").c_str(), 0600), 0);
  // The one second set here is the `1 s` that the notice quotes below.
  env.set("MORVIK_TESTE_PRAZO_DE_LEITURA", "1");
  const auto answer = open(std::filesystem::canonical(repo.path()).string());
  EXPECT_TRUE(answer.ends_with(R"("warnings":{},"semGit":[],"lendoGit":[1]})")) << answer;
  EXPECT_TRUE(call("workspace").starts_with("ok "));
  EXPECT_TRUE(call("activate_project", R"({"id":1})").starts_with("ok "));
  // Opening and activating each start a reading, and both must end, stopped at the bound, and be
  // told.
  EXPECT_EQ(this->told(2).size(), 2u);
  // Skips the three characters of `ok ` to get back to the JSON.
  const auto told = nlohmann::json::parse(read(1).substr(3));
  EXPECT_EQ(told["lendoGit"], nlohmann::json::array());
  EXPECT_EQ(told["semGit"], nlohmann::json::array())
      << "a git stopped at its bound does not say there is no repository";
  EXPECT_TRUE(told["warnings"]["1"].get<std::string>().starts_with(
      "git rev-parse --git-dir não terminou em 1 s e foi parado: algo que ele lê não responde (um FIFO"))
      << told;
}

// The start reopens the stored tabs on the window's thread, with no git; the
// first workspace answers them as their files left them, and git's readings
// then show them as opening them did: the notice of what a repository placed
// under .morvik, the mark of a folder that is no repository.
TEST_F(Projects, ReopenedAtStartTheyShowAsOpeningShowedThem) {
  const morvik::test::GitEnvironment git_env;
  const morvik::test::GitRepo repo;
  // A file committed under `.morvik` is one the repository brought along, which is what the notice
  // has to name.
  repo.commit({{".morvik/alheio.txt", "x"}});
  ASSERT_TRUE(open(std::filesystem::canonical(repo.path()).string()).starts_with("ok "));
  ASSERT_TRUE(open(folder("sem-git")).starts_with("ok "));
  told(2);
  const auto opened = call("workspace");
  ASSERT_TRUE(opened.contains("alheio.txt")) << opened;
  ASSERT_TRUE(opened.contains(R"("semGit":[2],"lendoGit":[])")) << opened;

  // Put in place after the openings, so it watches the restart alone: the restore, the first
  // `workspace` and the readings that follow.
  const estado::test::NoGitUnder checked(*st, &holds_the_window, kHoldsTheWindow);
  auto restored = estado::restore_projects(*st->store.lock());
  *st->workspace.lock() = std::move(restored);
  const auto first = call("workspace");
  EXPECT_FALSE(first.contains("alheio.txt")) << first;
  EXPECT_TRUE(first.contains(R"("semGit":[],"lendoGit":[1,2])")) << first;
  // Two readings from the openings plus one for each of the two reopened tabs.
  told(4);
  EXPECT_EQ(call("workspace"), opened);
}

TEST_F(Projects, SettingsAreCheckedStoredAndSetTheLanguage) {
  const std::string defaults =
      R"({"terminalFont":"JetBrains Mono","terminalWeight":500,"terminalSize":13,"uiScale":"normal",)"
      R"("idioma":"sistema","idiomaResolvido":"pt"})";
  EXPECT_EQ(call("settings_get"), "ok " + defaults);
  // A size of 25 is not accepted, yet the call succeeds and answers with the default 13 in its
  // place.
  EXPECT_EQ(call("settings_set", R"({"settings":{"terminalSize":25}})"), "ok " + defaults);
  // What is stored is the full checked set, not the partial value that was sent.
  EXPECT_EQ(*st->store.lock()->get_app_state("settings"), std::optional<std::string>(defaults));
  EXPECT_EQ(call("settings_set", "{}"),
            "erro invalid args `settings` for command `settings_set`: command "
            "settings_set missing required key settings");

  // The font name loses its outer spaces, and `Large` with a capital is not accepted, so the scale
  // stays `normal`.
  EXPECT_EQ(call("settings_set", R"({"settings":{"idioma":"en","terminalFont":"  Fira Code  ","uiScale":"Large"}})"),
            R"(ok {"terminalFont":"Fira Code","terminalWeight":500,"terminalSize":13,"uiScale":"normal",)"
            R"("idioma":"en","idiomaResolvido":"en"})");
  EXPECT_TRUE(is_english());
  EXPECT_EQ(call("activate_project", R"({"id":5})"), "erro project is not open");
  // The language is global to the process, so it is set back for the tests that run after this
  // one.
  set_global_language(false);
}

// The missions' refusal comes before anything closes, and the call's
// go-ahead reaches them; absent, it is no go-ahead.
TEST(ClosingAProject, ARefusalOfItsMissionsKeepsItOpenUntilTheGoAhead) {
  // Built without the shared fixture, because the missions have to be handed over when the
  // commands are registered.
  morvik::test::TempDir data;
  morvik::test::TempDir folder;
  set_global_language(false);
  test::TestFrame frame;
  auto st = estado::test::make_app_state(data);
  frame.app.managed().manage(st);
  // Both missions write to this list, so it shows their order as well as the values they were
  // given.
  std::vector<std::string> seen;
  registrar_comandos_de_projetos(
      frame.comandos,
      {
          .prepare = [&](janela::App&, estado::AppState&, std::int64_t project, bool force) -> Resultado<void> {
            seen.push_back(fmt::format("prepare {} {}", project, force));
            if (!force) return falha("conflict");
            return {};
          },
          .close = [&](janela::App&, estado::AppState&,
                       std::int64_t project) { seen.push_back(fmt::format("close {}", project)); },
      });
  const auto call = [&](const std::string& cmd, const std::string& args) {
    return frame.call(fmt::format(R"({{"cmd":"{}","args":{}}})", cmd, args));
  };
  const auto path = std::filesystem::canonical(folder.path()).string();
  ASSERT_TRUE(call("open_project", nlohmann::json{{"path", path}}.dump()).starts_with("ok "));
  const auto pane = estado::layout_pane_ids(estado::find_open_project(*st->workspace.lock(), 1)->layout).front();
  // A live terminal gives the refusal something to spare and the later closing something to end.
  ASSERT_TRUE(st->pty.spawn_terminal(pane, shell_in(folder.path(), "exec cat")));

  // With `force` absent the argument decodes to an empty optional, which counts as false; the next
  // call sends the false outright and must behave alike.
  EXPECT_EQ(call("close_project", R"({"id":1})"), "erro conflict");
  EXPECT_EQ(call("close_project", R"({"id":1,"force":false})"), "erro conflict");
  EXPECT_EQ(estado::tab_ids(*st->workspace.lock()), std::vector<std::int64_t>{1});
  EXPECT_TRUE(st->pty.terminal_exists(pane)) << "nothing of the project ended";
  EXPECT_EQ(call("close_project", R"({"id":1,"force":true})"),
            R"(ok {"tabs":[],"active":null,"warnings":{},"semGit":[],"lendoGit":[]})");
  EXPECT_FALSE(st->pty.terminal_exists(pane));
  // `close` appears once, after the third `prepare`: the two refused calls returned before any
  // later step.
  EXPECT_EQ(seen, (std::vector<std::string>{"prepare 1 false", "prepare 1 false", "prepare 1 true", "close 1"}));
}

}  // namespace
}  // namespace morvik::comandos
