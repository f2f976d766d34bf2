/*
 * Exercises the lookup of agent sessions against real files, folders, links, pipes and SQLite
 * databases made in temporary folders. The Codex tests write rollout files through a fixture and
 * ask for the session that fits a folder, a start time and a list of claimed ids. The OpenCode
 * tests do the same with rows in a database, which must be filled before the lookup opens it.
 * Calls that might block on a pipe run under a time guard, so a hang becomes a failure. The Claude
 * tests check the start arguments, the folder name derived from a path, and whether a session's
 * file holds a user entry.
 */
#include "core/agents/resume.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>

#include <fmt/format.h>

#include "tests/support/env.hpp"
#include "tests/support/hang_guard.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::agents {
namespace {

namespace fs = std::filesystem;

// 2025-03-07T14:05:09.123Z
constexpr std::int64_t kStart = 1'741'356'309'123;

// Builds a rollout's first line without a line feed, so callers add their own ending or none.
// Doubled braces are fmt's way to write a literal brace. The id and folder go in unescaped: that
// lets a test pass a raw invalid byte, but a quote or backslash in either would break the JSON.
std::string header(std::string_view id, const fs::path& cwd, std::string_view timestamp) {
  return fmt::format(
      R"({{"type":"session_meta","payload":{{"id":"{}","cwd":"{}","timestamp":"{}","cli_version":"1"}}}})", id,
      cwd.string(), timestamp);
}

// The -1 case pins that a time before 1970 is a value and not a failure. A sign passes at the
// start of a field ("+3" reads as month 3, exactly 365 days before kStart), while "1-+" is refused
// because the signs follow a digit.
TEST(RolloutTimestamp, ConvertsTheFixedLayoutOnly) {
  const struct {
    const char* text;
    std::optional<std::int64_t> ms;
  } cases[] = {
      {"2025-03-07T14:05:09.123Z", kStart},
      {"1970-01-01T00:00:00.000Z", 0},
      {"1969-12-31T23:59:59.999Z", -1},
      {"2000-02-29T00:00:00.000Z", 951'782'400'000},
      {"2024-+3-07T14:05:09.123Z", 1'709'820'309'123},  // a sign is allowed in a field
      {"2025-03-07T14:05:09Z", std::nullopt},
      {"2025-03-07T14:05:09.123456Z", std::nullopt},
      {"2025-03-07T14:05:09.123+00:00", std::nullopt},
      {"2025-03-07 14:05:09.123Z", std::nullopt},
      {"2025-0a-07T14:05:09.123Z", std::nullopt},
      {"2025-03-07T14:05:09.1-+Z", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(rollout_timestamp_ms(c.text), c.ms);
  }
}

class CodexFinderTest : public ::testing::Test {
 protected:
  // The project folder is really created because folders are compared in canonical form only when
  // both exist; without it, the link test would fall back to comparing paths as written.
  CodexFinderTest() {
    env.set("HOME", home.path().string());
    fs::create_directories(project);
    fs::create_directories(sessions);
  }

  // The path is relative to the sessions folder; a bare file name lands directly in it. Files stay
  // until the test ends, so later lookups in the same test see all earlier ones unless the test
  // removes them.
  void rollout(const fs::path& relative, std::string_view content) {
    fs::create_directories((sessions / relative).parent_path());
    test::write_file(sessions / relative, content);
  }

  // The default bound equals the timestamp most headers here carry, so a plain find() also checks
  // that a session starting exactly at the bound is accepted.
  std::optional<std::string> find(std::uint64_t since = kStart, const std::vector<std::string>& claimed = {}) {
    return find_resume_session(sessions, project, since, claimed);
  }

  // Declared before the two paths below because their initializers use it; members are initialized
  // in order of declaration.
  test::TempDir home;
  test::EnvGuard env;
  fs::path project = home / "work" / "proj";
  fs::path sessions = home / ".codex" / "sessions";
};

// A sessions folder that does not exist gives no session and must not be created by the lookup.
TEST_F(CodexFinderTest, FindsNothingWithoutRollouts) {
  EXPECT_EQ(find_resume_session(home / "missing", project, 0, {}), std::nullopt);
  EXPECT_EQ(find(), std::nullopt);
  EXPECT_FALSE(fs::exists(home / "missing"));
}

// The rejected files pile up in one folder, so each pass also shows that the earlier ones still
// yield nothing, and the last step shows that a good rollout is found among them.
TEST_F(CodexFinderTest, TakesOnlyWellFormedHeadersOnTheFirstLine) {
  const std::string ts = "2025-03-07T14:05:09.123Z";
  // The case before 1970 guards the comparison of a signed start with an unsigned bound: -1 turned
  // into an unsigned 64-bit number would be the largest one and pass as the latest start. The case
  // at .122 is one millisecond below the default bound of .123.
  const struct {
    const char* name;
    const char* file;
    std::string content;
  } ignored[] = {
      {"capital R", "Rollout-1.jsonl", header("a", project, ts)},
      {"wrong extension", "rollout-1.json", header("b", project, ts)},
      {"extra extension", "rollout-1.jsonl.bak", header("c", project, ts)},
      {"header on line two", "rollout-2.jsonl", "{\"type\":\"event\"}\n" + header("d", project, ts)},
      {"byte-order mark", "rollout-3.jsonl", "\xef\xbb\xbf" + header("e", project, ts)},
      {"no payload", "rollout-4.jsonl", R"({"type":"session_meta"})"},
      {"null payload", "rollout-5.jsonl", R"({"type":"session_meta","payload":null})"},
      {"payload without id", "rollout-6.jsonl",
       fmt::format(R"({{"type":"session_meta","payload":{{"cwd":"{}","timestamp":"{}"}}}})", project.string(), ts)},
      {"numeric id", "rollout-7.jsonl",
       fmt::format(R"({{"type":"session_meta","payload":{{"id":7,"cwd":"{}","timestamp":"{}"}}}})", project.string(),
                   ts)},
      {"other type", "rollout-8.jsonl",
       fmt::format(R"({{"type":"turn","payload":{{"id":"h","cwd":"{}","timestamp":"{}"}}}})", project.string(), ts)},
      {"id given twice", "rollout-9.jsonl",
       fmt::format(R"({{"type":"session_meta","payload":{{"id":"i","id":"i","cwd":"{}","timestamp":"{}"}}}})",
                   project.string(), ts)},
      {"trailing text", "rollout-10.jsonl", header("j", project, ts) + " x"},
      {"invalid UTF-8", "rollout-11.jsonl", header("k\xff", project, ts)},
      {"timestamp without milliseconds", "rollout-12.jsonl", header("l", project, "2025-03-07T14:05:09Z")},
      {"before 1970", "rollout-13.jsonl", header("m", project, "1969-12-31T23:59:59.999Z")},
      {"one millisecond early", "rollout-14.jsonl", header("n", project, "2025-03-07T14:05:09.122Z")},
      {"other folder", "rollout-15.jsonl", header("o", home / "work" / "other", ts)},
      {"folder differing in case", "rollout-16.jsonl", header("p", home / "work" / "Proj", ts)},
      {"empty file", "rollout-17.jsonl", ""},
  };
  for (const auto& c : ignored) {
    SCOPED_TRACE(c.name);
    rollout(c.file, c.content);
    EXPECT_EQ(find(), std::nullopt);
  }
  // Three things must be tolerated at once: day folders above the file, a trailing separator on
  // the recorded folder, and a carriage return before the line feed, which JSON counts as
  // whitespace. The second line must not matter.
  rollout("2025/03/07/rollout-2025-03-07T14-05-09-abc.jsonl", header("deep", project / "", ts) + "\r\n{\"more\":1}\n");
  EXPECT_EQ(find(), "deep");
  // One millisecond past the header's start is enough to exclude it.
  EXPECT_EQ(find(kStart + 1), std::nullopt);
}

// The folder names do not follow the start times, so the header's timestamp has to decide.
// Claiming "new" (15:00) leaves "mid" (14:30) ahead of "old" (14:05), and claiming all three
// leaves nothing.
TEST_F(CodexFinderTest, PrefersTheLatestStartAndSkipsClaimedIds) {
  rollout("b/rollout-old.jsonl", header("old", project, "2025-03-07T14:05:09.123Z"));
  rollout("a/rollout-new.jsonl", header("new", project, "2025-03-07T15:00:00.000Z"));
  rollout("c/rollout-mid.jsonl", header("mid", project, "2025-03-07T14:30:00.000Z"));
  EXPECT_EQ(find(), "new");
  EXPECT_EQ(find(kStart, {"new"}), "mid");
  EXPECT_EQ(find(kStart, {"new", "mid", "old"}), std::nullopt);
}

TEST_F(CodexFinderTest, EqualStartsKeepTheFirstListed) {
  rollout("x/rollout-1.jsonl", header("one", project, "2025-03-07T14:05:09.123Z"));
  rollout("x/rollout-2.jsonl", header("two", project, "2025-03-07T14:05:09.123Z"));
  // The order in which a folder lists its files is unspecified, so the expected winner is taken
  // from the walk itself instead of from the file names.
  const auto files = collect_rollout_files(sessions);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(find(), files[0].filename() == "rollout-1.jsonl" ? "one" : "two");
}

// The header records the link while the lookup asks for its target; both exist, so resolving them
// gives the same folder.
TEST_F(CodexFinderTest, ComparesCanonicalFoldersWhenBothExist) {
  fs::create_directory_symlink(project, home / "link");
  rollout("rollout-1.jsonl", header("linked", home / "link", "2025-03-07T14:05:09.123Z"));
  EXPECT_EQ(find(), "linked");
  // A folder that is gone is compared as written.
  rollout("rollout-2.jsonl", header("gone", home / "gone/", "2025-03-07T15:05:09.123Z"));
  // The folder was never created, so "gone/" and "gone" match only through the dropped trailing
  // separator.
  EXPECT_EQ(find_resume_session(sessions, home / "gone", kStart, {}), "gone");
}

TEST_F(CodexFinderTest, WalksLinkedFoldersWithoutLoopingAndReadsLinksToFiles) {
  rollout("2025/rollout-a.jsonl", "{}");
  // Following this link again and again would list rollout-a under ever longer paths; the expected
  // result holds it once.
  fs::create_directory_symlink(sessions, sessions / "2025" / "loop");  // back to the root
  fs::create_directories(home / "elsewhere");
  test::write_file(home / "elsewhere" / "rollout-b.jsonl", "{}");
  fs::create_directory_symlink(home / "elsewhere", sessions / "linked");
  // Its target is also reached through the linked folder, yet both paths are expected: files are
  // not merged by what they point to.
  fs::create_symlink(home / "elsewhere" / "rollout-b.jsonl", sessions / "rollout-c.jsonl");
  auto files = collect_rollout_files(sessions);
  // Sorted because the listing order of a folder is unspecified.
  std::ranges::sort(files);
  EXPECT_EQ(files, (std::vector<fs::path>{sessions / "2025" / "rollout-a.jsonl",
                                          sessions / "linked" / "rollout-b.jsonl", sessions / "rollout-c.jsonl"}));
}

// Links to the sessions folder itself must not send the walk round them, and
// a pipe named as a fresh rollout must not be waited on.
TEST_F(CodexFinderTest, AnswersDespiteLinksToItselfAndAPipeNamedAsARollout) {
  const struct {
    const char* name;
    bool links;
    bool pipe;
  } cases[] = {
      {"links to the folder itself", true, false},
      {"a pipe named as a fresh rollout", false, true},
      {"both", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case from an empty folder, so links or a pipe from the case before cannot affect
    // it. Links are removed themselves, not followed.
    fs::remove_all(sessions);
    rollout("2026/12/23/rollout-2026-12-23T09-00-00-real.jsonl", header("real", project, "2025-03-07T14:05:09.123Z"));
    if (c.links) {
      // The target "." is relative to the folder holding the link, so both links lead back to the
      // sessions folder. With two of them the paths double at each level: a walk that followed
      // them freely would meet 2 paths at depth one, 4 at depth two and 1024 at depth ten.
      fs::create_directory_symlink(".", sessions / "a");
      fs::create_directory_symlink(".", sessions / "b");
    }
    if (c.pipe) {
      const fs::path pipe =
          sessions / "2026/12/24/rollout-2026-12-24T10-00-00-0199f2a4-7c1e-7d3a-9b2f-5e8c1a4d6b20.jsonl";
      fs::create_directories(pipe.parent_path());
      // Opening a pipe for reading normally blocks until something opens it for writing, and
      // nothing here does.
      ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    }
    // The lambda holds its own copies of the paths and so does not depend on the fixture's
    // members. The result is nested: the outer optional tells whether the call ended in time, the
    // inner one is the lookup's answer.
    const auto found = test::finishes_within(
        [sessions = sessions, project = project] { return find_resume_session(sessions, project, kStart, {}); });
    ASSERT_TRUE(found) << "the lookup never ended";
    EXPECT_EQ(*found, "real");
  }
}

// The line feed belongs to the result, so the long line comes back as 20,001 bytes, and nothing of
// the second line may follow even if it was read into the same buffer.
TEST(ReadFirstLine, StopsAtTheFirstLineFeedAcrossBuffers) {
  test::TempDir dir;
  const std::string long_line(20'000, 'x');
  test::write_file(dir / "f", long_line + "\nsecond\n");
  EXPECT_EQ(read_first_line(dir / "f"), long_line + "\n");
  test::write_file(dir / "g", "no feed");
  EXPECT_EQ(read_first_line(dir / "g"), "no feed");
  EXPECT_EQ(read_first_line(dir / "missing"), std::nullopt);
  fs::create_directories(dir / "folder");
  // A folder can exist and still be no regular file, so it must give nothing rather than an empty
  // line.
  EXPECT_EQ(read_first_line(dir / "folder"), std::nullopt);
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  const auto pipe = test::finishes_within([file = dir / "pipe"] { return read_first_line(file); });
  ASSERT_TRUE(pipe) << "the read never ended";
  EXPECT_EQ(*pipe, std::nullopt);
}

// The pointers are borrowed: the strings behind them must live until make_opencode_db returns.
// Temporaries written inside the call's argument list do, since they last to the end of the full
// expression.
struct SessionRow {
  const char* id;
  const char* directory;  // null for NULL
  std::int64_t created;
};

// Returns void because ASSERT macros leave by a plain return; a failure in here ends this helper
// but not the test that called it. The parent folder must already exist, as SQLite creates the
// file but no folders. Each insert commits by itself, so the rows are visible to other connections
// afterwards.
void make_opencode_db(const fs::path& file, const std::vector<SessionRow>& rows) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TABLE session (id TEXT PRIMARY KEY, project_id TEXT, directory TEXT, title TEXT,"
                         " time_created INTEGER, time_updated INTEGER)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_stmt* insert = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO session (id, directory, time_created) VALUES (?1, ?2, ?3)", -1, &insert,
                               nullptr),
            SQLITE_OK);
  for (const auto& row : rows) {
    // SQLITE_TRANSIENT makes SQLite take its own copy of the text; -1 lets it measure up to the
    // terminating NUL.
    sqlite3_bind_text(insert, 1, row.id, -1, SQLITE_TRANSIENT);
    if (row.directory) {
      sqlite3_bind_text(insert, 2, row.directory, -1, SQLITE_TRANSIENT);
    } else {
      // Bindings survive a reset, so without this a row with no directory could inherit the one
      // from the row before.
      sqlite3_bind_null(insert, 2);
    }
    sqlite3_bind_int64(insert, 3, row.created);
    ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
    // A stepped statement must be reset before new values can be bound to it.
    sqlite3_reset(insert);
  }
  // Must come before the close: sqlite3_close refuses with SQLITE_BUSY while a statement is still
  // open.
  sqlite3_finalize(insert);
  sqlite3_close(db);
}

class OpencodeFinderTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  fs::path db = dir / ".local/share/opencode/opencode.db";
  fs::path project = dir / "proj";
  // Runs after the paths above are initialized. It creates the database's folder but neither the
  // database nor the project folder, so each test decides whether those exist.
  OpencodeFinderTest() { fs::create_directories(db.parent_path()); }
};

// ses_other is the newest at 5000 but lies in another folder, so ses_new at 4000 wins despite its
// trailing slash. The bound is inclusive: 1000 admits ses_old and rejects ses_before at 999, while
// 1001 rejects ses_old too.
TEST_F(OpencodeFinderTest, ReturnsTheNewestMatchingUnclaimedSession) {
  const std::string p = project.string();
  const std::string p_slash = p + "/";
  make_opencode_db(db, {{"ses_old", p.c_str(), 1000},
                        {"ses_other", (dir / "other").c_str(), 5000},
                        {"ses_new", p_slash.c_str(), 4000},
                        {"ses_mid", p.c_str(), 3000},
                        {"ses_before", p.c_str(), 999}});
  EXPECT_EQ(find_opencode_session(db, project, 1000, {}), "ses_new");
  EXPECT_EQ(find_opencode_session(db, project, 1000, {"ses_new"}), "ses_mid");
  EXPECT_EQ(find_opencode_session(db, project, 1000, {"ses_new", "ses_mid"}), "ses_old");
  EXPECT_EQ(find_opencode_session(db, project, 1001, {"ses_new", "ses_mid"}), std::nullopt);
  EXPECT_EQ(find_opencode_session(db, project, 6000, {}), std::nullopt);
}

// The row without a directory is newer than the matching one. It is not skipped: the lookup gives
// up, and ses_old is not returned although it fits. The repeated call pins that the answer stays
// the same.
TEST_F(OpencodeFinderTest, ANullDirectoryEndsTheSearch) {
  const std::string p = project.string();
  make_opencode_db(db, {{"ses_old", p.c_str(), 1000}, {"ses_null", nullptr, 2000}});
  EXPECT_EQ(find_opencode_session(db, project, 0, {}), std::nullopt);
  EXPECT_EQ(find_opencode_session(db, project, 0, {}), std::nullopt);
}

// Unlike the Codex lookup, this one compares folders as written, so a link and its target count as
// different even though both exist here.
TEST_F(OpencodeFinderTest, LinksAreNotResolved) {
  fs::create_directories(project);
  fs::create_directory_symlink(project, dir / "link");
  const std::string link = (dir / "link").string();
  make_opencode_db(db, {{"ses_link", link.c_str(), 1000}});
  EXPECT_EQ(find_opencode_session(db, project, 0, {}), std::nullopt);
  EXPECT_EQ(find_opencode_session(db, dir / "link", 0, {}), "ses_link");
}

TEST_F(OpencodeFinderTest, APipeInPlaceOfTheDatabaseIsNotWaitedOn) {
  ASSERT_EQ(::mkfifo(db.c_str(), 0600), 0);
  const auto found =
      test::finishes_within([db = db, project = project] { return find_opencode_session(db, project, 0, {}); });
  ASSERT_TRUE(found) << "the lookup never ended";
  EXPECT_EQ(*found, std::nullopt);
}

// In WAL mode readers work on the last committed state while a writer is active. BEGIN IMMEDIATE
// takes the write lock at once, so the first lookup runs against a held lock and must neither fail
// nor see the newer ses_open; after the commit, that row at 2000 beats the one at 1000.
TEST_F(OpencodeFinderTest, ReadsWhileOpencodeHoldsAWriteTransaction) {
  const std::string p = project.string();
  make_opencode_db(db, {{"ses_committed", p.c_str(), 1000}});
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &writer), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(writer, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr), SQLITE_OK);
  const std::string insert =
      "BEGIN IMMEDIATE; INSERT INTO session (id, directory, time_created) VALUES ('ses_open', '" + p + "', 2000)";
  ASSERT_EQ(sqlite3_exec(writer, insert.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);

  EXPECT_EQ(find_opencode_session(db, project, 0, {}), "ses_committed");
  ASSERT_EQ(sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(find_opencode_session(db, project, 0, {}), "ses_open");
  sqlite3_close(writer);
}

TEST_F(OpencodeFinderTest, NeverCreatesOrWritesTheDatabase) {
  EXPECT_EQ(find_opencode_session(db, project, 0, {}), std::nullopt);
  EXPECT_FALSE(fs::exists(db));

  // SQLite accepts a file of zero bytes as an empty database, so opening it succeeds and it is the
  // query that fails. The size check shows that no header was written.
  test::write_file(dir / "empty.db", "");
  EXPECT_EQ(find_opencode_session(dir / "empty.db", project, 0, {}), std::nullopt);  // no session table
  EXPECT_EQ(fs::file_size(dir / "empty.db"), 0u);

  // The explicit length keeps the NUL inside the path; as a plain C string it would end after "a"
  // and name a different file. Like the invalid byte below, it must give no session.
  EXPECT_EQ(find_opencode_session(fs::path(std::string("a\0b", 3)), project, 0, {}), std::nullopt);
  EXPECT_EQ(find_opencode_session(dir / "bad\xff.db", project, 0, {}), std::nullopt);
}

// A saved session wins, and the id chosen for this start is then left out entirely.
TEST(ClaudeSessionArgs, ResumesOrStartsTheGivenSession) {
  EXPECT_EQ(claude_session_args("abc", "new"), (std::vector<std::string>{"--resume", "abc"}));
  EXPECT_EQ(claude_session_args(std::nullopt, "new"), (std::vector<std::string>{"--session-id", "new"}));
}

// The root consists of separators alone, so "/" and "//" must still compare equal after trimming.
// A shared beginning is not enough, as the subfolder case shows.
TEST(SameFolder, IgnoresTrailingSeparatorsButNotCase) {
  EXPECT_TRUE(same_folder("/work/proj/", "/work/proj"));
  EXPECT_TRUE(same_folder("/work/proj//", "/work/proj"));
  EXPECT_TRUE(same_folder("/", "//"));
  EXPECT_FALSE(same_folder("/work/Proj", "/work/proj"));
  EXPECT_FALSE(same_folder("/work/proj/sub", "/work/proj"));
}

}  // namespace
}  // namespace morvik::agents

namespace morvik::agents {
namespace {

// Counting bytes would give wrong names: "ç" takes two bytes but one UTF-16 unit and so one dash,
// while the four-byte emoji takes two units and two dashes.
TEST(ClaudeProjectFolder, EveryUnitButAsciiLettersAndDigitsIsADash) {
  const struct {
    std::string_view folder;
    std::string_view name;
  } cases[] = {
      {"/work/cl-exp/w-antigos", "-work-cl-exp-w-antigos"},
      {"/home/ana/.morvik/worktrees/1/2", "-home-ana--morvik-worktrees-1-2"},
      {"/tmp/ação", "-tmp-a--o"},              // one unit each
      {"/tmp/\xF0\x9F\x98\x80x", "-tmp---x"},  // a pair of units
      {"/tmp/\xFFz", "-tmp--z"},               // a stray byte
  };
  for (const auto& c : cases) EXPECT_EQ(claude_project_folder_name(c.folder), c.name) << c.folder;
}

// Where the pinned Claude Code releases filed a session started in these
// folders: a name past 200 is cut there and told apart by a hash.
TEST(ClaudeProjectFolder, ALongNameIsCutAndHashed) {
  const std::string x199(199, 'x');
  // The part before the x's, from "-tmp" to "-p", is 27 units, so 173 of the 199 x's fit before
  // the cut at 200. The first case has 1 + 199 = 200 units and shows that the limit itself is not
  // cut.
  const std::string cut = std::string(173, 'x');
  const struct {
    const char* name;
    std::string folder;
    std::string expected;
  } cases[] = {
      {"200 units stay whole", "/" + std::string(199, 'a'), "-" + std::string(199, 'a')},
      {"233 units", "/tmp/walks-regra/r-3TCTHx/p" + x199 + "/ção-ab", "-tmp-walks-regra-r-3TCTHx-p" + cut + "-6exx0m"},
      {"another hash", "/tmp/walks-regra/r-P0cGDf/p" + x199 + "/ção-ab",
       "-tmp-walks-regra-r-P0cGDf-p" + cut + "-dtngvq"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(claude_project_folder_name(c.folder), c.expected);
    morvik::test::TempDir config;
    // The file is placed under the expected name, so the prompt lookup finds it only if it derives
    // the same folder name, hash included.
    morvik::test::write_file(config / "projects" / c.expected / "s.jsonl",
                             R"({"type":"user","message":{"role":"user","content":"ola"}})");
    EXPECT_TRUE(claude_session_has_prompt(config.path(), c.folder, "s"));
  }
}

// In s1 the word "user" appears as the value of another field, so finding the word somewhere is
// not enough; the entry's type must be "user". In s2 that entry is the second line and has no line
// feed after it.
TEST(ClaudeSessionPrompt, OnlyAFileOfTheSessionWithAUserEntryHoldsOne) {
  morvik::test::TempDir config;
  const fs::path folder = "/work/proj";
  const fs::path sessions = config / "projects" / "-work-proj";
  morvik::test::write_file(sessions / "s1.jsonl", R"({"type":"mode","mode":"normal","sessionId":"s1"})"
                                                  "\n"
                                                  R"({"type":"permission-mode","note":"user"})"
                                                  "\n");
  EXPECT_FALSE(claude_session_has_prompt(config.path(), folder, "s1"));
  morvik::test::write_file(sessions / "s2.jsonl", R"({"type":"mode"})"
                                                  "\n"
                                                  R"({"type":"user","message":{"role":"user","content":"ola"}})");
  EXPECT_TRUE(claude_session_has_prompt(config.path(), folder, "s2"));
  EXPECT_FALSE(claude_session_has_prompt(config.path(), "/work/other", "s2"));
  EXPECT_FALSE(claude_session_has_prompt(config.path(), folder, "s3"));
  // As a path this would lead back to the existing s2 file, so the answer must be no because of
  // the form of the id, not because the file is absent.
  EXPECT_FALSE(claude_session_has_prompt(config.path(), folder, "../-work-proj/s2"));
  // A folder bearing the session file's name cannot be read as a file and counts as no prompt.
  fs::create_directories(sessions / "s4.jsonl");
  EXPECT_FALSE(claude_session_has_prompt(config.path(), folder, "s4"));
}

}  // namespace
}  // namespace morvik::agents
