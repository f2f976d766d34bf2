/*
 * Tests project registration, nicknames, listing, open tabs and time totals against a store file.
 * Calls go through store(), and rows() then shows the stored columns themselves, since a returned
 * name may be either the nickname or the folder's name. sql() and set_app_state() plant stored
 * values that save_open_tabs would not write. Several expected values are traces of earlier calls
 * in the same test, so reordering the calls changes them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/base/idioma.hpp"
#include "core/store/store_fixture.hpp"

namespace morvik::store {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

class ProjectsTest : public test::StoreFileTest {
 protected:
  // Registers a path and returns its id. A failure is recorded and gives -1, so the missing value
  // is not dereferenced; ASSERT cannot be used here because it needs a function returning void.
  std::int64_t add(const std::string& path) {
    auto project = store().upsert_project(path);
    EXPECT_TRUE(project) << project.error().texto;
    return project ? project->id : -1;
  }
};

// Counts pieces, not bytes: 40 times "é" is 40 characters in 80 bytes.
std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST_F(ProjectsTest, RegisteringCountsOpeningsAndKeepsTheRow) {
  const auto first = add("/srv/app");
  const auto second = add("/srv/other");
  ASSERT_TRUE(store().rename_project(first, "Apelido"));
  EXPECT_EQ(add("/srv/app"), first);
  EXPECT_EQ(add("/srv/app"), first);  // already the highest: still moves up
  // The counter gave 1 to the first path and 2 to the second, and the two later openings raised
  // the first to 3 and then 4. Renaming does not touch it.
  EXPECT_THAT(rows("SELECT id, name, nickname, last_opened FROM project ORDER BY id"),
              ElementsAre(std::to_string(first) + "|app|Apelido|4", std::to_string(second) + "|other|NULL|2"));
  EXPECT_EQ(store().most_recent_project()->value().name, "Apelido");
  EXPECT_EQ(*store().count_projects(), 2);
}

TEST_F(ProjectsTest, NameComesFromTheLastFolder) {
  const struct {
    const char* path;
    const char* name;
  } cases[] = {
      {"/srv/app", "app"}, {"/srv/app/", "app"},   {"/srv/app//", "app"},    {"/srv/app/.", "app"}, {"/", "/"},
      {".", "."},          {"/srv/..", "/srv/.."}, {"relativo", "relativo"}, {"/srv/App", "App"},  // letter case makes
                                                                                                   // another project
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto project = store().upsert_project(c.path);
    ASSERT_TRUE(project) << project.error().texto;
    EXPECT_EQ(project->name, c.name);
    // The path comes back as it was given; only the name is tidied.
    EXPECT_EQ(project->path, c.path);
  }
  // Nine spellings, nine projects: a trailing slash or another letter case is not merged with an
  // existing row.
  EXPECT_EQ(*store().count_projects(), 9);
  // Bytes that are not UTF-8 are stored as U+FFFD, so every read succeeds.
  auto odd = store().upsert_project(std::string("/srv/caf\xe9"));
  ASSERT_TRUE(odd);
  // The lone byte E9 is not valid UTF-8 and becomes the three bytes of U+FFFD, in the name as
  // well.
  EXPECT_EQ(odd->name, "caf\xEF\xBF\xBD");
}

TEST_F(ProjectsTest, RenameTrimsAndCutsAtFortyCharacters) {
  const auto id = add("/srv/pasta");
  const struct {
    const char* name;
    std::string given;
    std::optional<std::string> nickname;
  } cases[] = {
      {"plain", "Loja", "Loja"},
      {"blanks around are trimmed", " \t Loja \u3000", "Loja"},
      {"blanks only clear the nickname", " \t\u00a0 ", std::nullopt},
      {"empty clears it too", "", std::nullopt},
      {"41 letters keep 40", repeat("a", 41), repeat("a", 40)},
      {"40 accented letters stay whole", repeat("é", 40), repeat("é", 40)},
      {"41 accented letters keep 40", repeat("ç", 41), repeat("ç", 40)},
      {"a cut after an inner blank keeps it", "  " + repeat("b", 39) + " cd", repeat("b", 39) + " "},
  };
  // The cases share one project, so each starts from the nickname the last one left. The case of
  // blanks only follows "Loja" and thus proves that a set nickname is removed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto renamed = store().rename_project(id, c.given);
    ASSERT_TRUE(renamed) << renamed.error().texto;
    // Without a nickname the folder's name shows again.
    EXPECT_EQ(renamed->name, c.nickname.value_or("pasta"));
    EXPECT_THAT(rows("SELECT nickname FROM project"), ElementsAre(c.nickname.value_or("NULL")));
  }
}

TEST_F(ProjectsTest, RenameOfAnUnknownIdFailsInTheActiveLanguage) {
  for (const auto& [english, message] : {std::pair{false, "projeto não encontrado"}, {true, "project not found"}}) {
    set_global_language(english);
    auto renamed = store().rename_project(99, "x");
    ASSERT_FALSE(renamed);
    EXPECT_EQ(renamed.error().texto, message);
  }
  // The language is global to the process, so it is put back for the tests that follow.
  set_global_language(false);
}

TEST_F(ProjectsTest, ListsAndLimits) {
  const auto a = add("/a");
  const auto b = add("/b");
  const auto c = add("/c");
  // Dereferences the list unchecked, so it must be given a read that succeeded.
  auto ids = [](const StoreResult<std::vector<ProjectRef>>& list) {
    std::vector<std::int64_t> out;
    for (const auto& p : *list) out.push_back(p.id);
    return out;
  };
  EXPECT_THAT(ids(store().recent_projects(2)), ElementsAre(c, b));
  EXPECT_THAT(ids(store().recent_projects(0)), ElementsAre());
  // A negative limit lifts the limit, so all three come back, newest first.
  EXPECT_THAT(ids(store().recent_projects(-1)), ElementsAre(c, b, a));
  EXPECT_EQ(store().list_projects()->size(), 3u);
  EXPECT_EQ(store().get_project(b)->value(), (ProjectRef{b, "b", "/b"}));
  EXPECT_FALSE(store().get_project(77)->has_value());
}

TEST_F(ProjectsTest, OpenTabsAndTheActiveOne) {
  EXPECT_TRUE(store().load_open_tabs()->tabs.empty());
  EXPECT_FALSE(store().load_open_tabs()->active);
  const auto a = add("/a");
  const auto b = add("/b");

  // No saved tab: the most recent project is offered, and nothing is saved.
  auto offered = *store().load_open_tabs();
  ASSERT_EQ(offered.tabs.size(), 1u);
  EXPECT_EQ(offered.tabs[0].id, b);
  EXPECT_EQ(offered.active, b);
  EXPECT_TRUE(rows("SELECT * FROM open_tab").empty());

  // 999 has no project, yet the save accepts it. b comes before a here so that the fallback to the
  // first tab differs from the saved active one.
  ASSERT_TRUE(store().save_open_tabs({b, a, 999}, a));
  // The literals rely on a and b getting ids 1 and 2 as the first rows of the table. "999" is a
  // saved tab without a project, so it cannot be active, and the last number is too large for 64
  // bits; both fall back to b.
  const struct {
    const char* stored;
    std::int64_t active;
  } cases[] = {
      {"1", a},  {"+1", a}, {"2", b},   {"999", b}, {"abc", b},
      {" 1", b}, {"1 ", b}, {"+-1", b}, {"1.0", b}, {"99999999999999999999", b},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    ASSERT_TRUE(store().set_app_state("active_project", c.stored));
    auto tabs = store().load_open_tabs();
    ASSERT_TRUE(tabs) << tabs.error().texto;
    // The tab of a project that does not exist drops out through the join.
    ASSERT_EQ(tabs->tabs.size(), 2u);
    EXPECT_EQ(tabs->tabs[0].id, b);
    EXPECT_EQ(tabs->active, c.active);
  }
  sql("DELETE FROM app_state");
  EXPECT_EQ(store().load_open_tabs()->active, b);
  // The byte 31 is the digit 1, but stored as a blob. Text that does not parse falls back to the
  // first tab, whereas a wrong storage class is an error.
  sql("INSERT INTO app_state VALUES ('active_project', x'31')");
  EXPECT_FALSE(store().load_open_tabs());  // a blob where text is kept
}

TEST_F(ProjectsTest, SavingTabsIsAllOrNothing) {
  const auto a = add("/a");
  const auto b = add("/b");
  ASSERT_TRUE(store().save_open_tabs({a, b}, b));
  // By the time the second b is refused, the old tabs are deleted and the first b is inserted, so
  // the checks below hold only if all of that is undone.
  auto failed = store().save_open_tabs({b, b}, a);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().texto, "UNIQUE constraint failed: open_tab.project_id");
  EXPECT_THAT(rows("SELECT project_id, position FROM open_tab ORDER BY position"),
              ElementsAre(std::to_string(a) + "|0", std::to_string(b) + "|1"));
  EXPECT_THAT(rows("SELECT value FROM app_state WHERE key = 'active_project'"), ElementsAre(std::to_string(b)));

  ASSERT_TRUE(store().save_open_tabs({}, std::nullopt));
  EXPECT_TRUE(rows("SELECT * FROM open_tab").empty());
  EXPECT_TRUE(rows("SELECT * FROM app_state WHERE key = 'active_project'").empty());
}

TEST_F(ProjectsTest, TimeAddsUpPerDay) {
  // No project is registered in this test; time rows are kept by id alone, and an id without any
  // gives zeros.
  EXPECT_EQ(*store().project_time_totals(1, "2026-03-01"), (ProjectTimeTotals{0, 0}));
  ASSERT_TRUE(store().add_project_time(1, "2026-03-01", 60));
  ASSERT_TRUE(store().add_project_time(1, "2026-03-01", 30));
  ASSERT_TRUE(store().add_project_time(1, "2026-03-02", 100));
  ASSERT_TRUE(store().add_project_time(1, "2026-03-02", -10));
  ASSERT_TRUE(store().add_project_time(2, "2026-03-01", 5));
  // The asked day holds 60 + 30 = 90 and the other 100 - 10 = 90, which makes 180. The 5 seconds
  // of project 2 stay out.
  EXPECT_EQ(*store().project_time_totals(1, "2026-03-01"), (ProjectTimeTotals{90, 180}));
  // A day without a row counts as 0 but leaves the overall total as it is.
  EXPECT_EQ(*store().project_time_totals(1, "2026-03-09"), (ProjectTimeTotals{0, 180}));
  EXPECT_EQ(rows("SELECT * FROM project_time WHERE project_id = 1").size(), 2u);
}

}  // namespace
}  // namespace morvik::store
