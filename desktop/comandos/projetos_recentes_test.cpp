#include "desktop/comandos/projetos_recentes.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <fmt/format.h>

#include "core/base/idioma.hpp"
#include "desktop/comandos/projetos.hpp"
#include "desktop/comandos/test_frame.hpp"
#include "desktop/estado/projetos.hpp"
#include "desktop/estado/test_app_state.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::comandos {
namespace {

struct RecentProjects : ::testing::Test {
  morvik::test::TempDir data;
  morvik::test::TempDir folders;
  test::TestFrame frame;
  std::shared_ptr<estado::AppState> st;

  RecentProjects() {
    set_global_language(false);
    st = estado::test::make_app_state(data);
    frame.app.managed().manage(st);
    registrar_comandos_de_projetos(frame.comandos);
    registrar_projetos_recentes(frame.comandos);
  }

  std::string call(const std::string& cmd, const std::string& args = "{}") {
    return frame.call(fmt::format(R"({{"cmd":"{}","args":{}}})", cmd, args));
  }
  std::string open(const std::string& name) {
    std::filesystem::create_directories(folders / name);
    return call("open_project", nlohmann::json{{"path", (folders / name).string()}}.dump());
  }
  std::string ref(std::int64_t id, const std::string& name, const std::string& folder) {
    return fmt::format(R"({{"id":{},"name":"{}","path":"{}"}})", id, name,
                       std::filesystem::canonical(folders / folder).string());
  }
};

TEST_F(RecentProjects, TheEightLastOpenedNewestFirstUnderTheirNicknames) {
  EXPECT_EQ(call("projetos_recentes"), "ok []");
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(open(fmt::format("p{}", i)).starts_with("ok ")) << i;
  // Opening again after a close moves a project to the front; closing keeps it listed.
  call("project_rename", R"({"id":4,"name":"  Quatro  "})");
  call("close_project", R"({"id":4})");
  open("p3");
  call("close_project", R"({"id":10})");

  std::string expected = "ok [" + ref(4, "Quatro", "p3");
  for (int i : {9, 8, 7, 6, 5, 4, 2}) expected += "," + ref(i + 1, fmt::format("p{}", i), fmt::format("p{}", i));
  EXPECT_EQ(call("projetos_recentes"), expected + "]");
}

// A folder deleted between two starts: its tab does not come back and is
// told until read, and the project leaves the recent list while its folder is gone.
TEST_F(RecentProjects, AVanishedFolderIsToldUntilReadAndLeavesTheList) {
  open("a");
  open("b");
  std::filesystem::remove_all(folders / "b");
  EXPECT_EQ(call("projetos_recentes"), "ok [" + ref(1, "a", "a") + "]");

  auto restored = estado::restore_projects(*st->store.lock());
  EXPECT_EQ(estado::tab_ids(restored), (std::vector<std::int64_t>{1}));
  ASSERT_EQ(restored.sumidos.size(), 1u);
  EXPECT_EQ(restored.sumidos[0].name, "b");
  *st->workspace.lock() = std::move(restored);
  const std::string told = fmt::format(R"(ok [{{"id":2,"name":"b","path":"{}"}}])",
                                       (std::filesystem::canonical(folders.path()) / "b").string());
  EXPECT_EQ(call("projetos_sumidos"), told);
  EXPECT_EQ(call("projetos_sumidos"), told);
  EXPECT_EQ(call("projetos_sumidos_lidos"), "ok null");
  EXPECT_EQ(call("projetos_sumidos"), "ok []");
  EXPECT_TRUE(estado::restore_projects(*st->store.lock()).sumidos.empty());

  // Reopened at each restore, "a" is the newer one.
  std::filesystem::create_directories(folders / "b");
  EXPECT_EQ(call("projetos_recentes"), "ok [" + ref(1, "a", "a") + "," + ref(2, "b", "b") + "]");
}

// A quit before the notice was read, even after the tabs changed, tells it
// again at the next start.
TEST_F(RecentProjects, AVanishedFolderUnreadAtAQuitIsToldAgain) {
  open("a");
  open("b");
  std::filesystem::remove_all(folders / "b");
  auto restored = estado::restore_projects(*st->store.lock());
  *st->workspace.lock() = std::move(restored);
  ASSERT_TRUE(open("c").starts_with("ok ")) << "a tab opened before the notice was read";

  const auto again = estado::restore_projects(*st->store.lock());
  EXPECT_EQ(estado::tab_ids(again), (std::vector<std::int64_t>{1, 3}));
  ASSERT_EQ(again.sumidos.size(), 1u);
  EXPECT_EQ(again.sumidos[0].name, "b");
  restored = estado::restore_projects(*st->store.lock());
  *st->workspace.lock() = std::move(restored);
  EXPECT_EQ(call("projetos_sumidos_lidos"), "ok null");
  EXPECT_TRUE(estado::restore_projects(*st->store.lock()).sumidos.empty());
}

// A stored folder on a mount that does not answer would freeze the window
// if its check ran there: the list is made off the window's thread, which
// goes on serving while it waits, here on the store held elsewhere.
TEST_F(RecentProjects, AreCheckedOffTheWindowsThread) {
  open("a");
  std::atomic<bool> held{false};
  std::atomic<bool> release{false};
  std::atomic<bool> let_go{false};
  std::thread busy([&] {
    auto store = st->store.lock();
    held = true;
    (void)morvik::test::wait_until([&] { return release.load(); });
    let_go = true;
  });
  ASSERT_TRUE(morvik::test::wait_until([&] { return held.load(); }));
  const std::size_t before = frame.windows.replies.size();
  frame.windows.send("main", R"({"cmd":"projetos_recentes","args":{}})");
  (void)frame.windows.drain();
  EXPECT_FALSE(let_go) << "the window's thread waited for the list";
  release = true;
  busy.join();
  ASSERT_TRUE(morvik::test::wait_until([&] {
    (void)frame.windows.drain();
    return frame.windows.replies.size() > before;
  }));
  EXPECT_EQ(frame.windows.replies.back().text, "[" + ref(1, "a", "a") + "]");
}

}  // namespace
}  // namespace morvik::comandos
