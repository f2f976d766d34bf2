/*
 * Checks how terminal text becomes a path link and how VS Code's launcher is found and called. The
 * parsing tests are tables of texts with expected results, run against real files in a temporary
 * folder where existence matters. The launch tests put a shell script named "code" on the search
 * path; it writes down its arguments, and the test reads them back after the call.
 */
#include "core/workspace/editor.hpp"

#include <gtest/gtest.h>

#include "core/base/idioma.hpp"
#include "tests/support/env.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::workspace {
namespace {

// The table covers the edges of the number rule: 0, a sign, an empty last part and the two values
// around the 32-bit limit. In "C:\x\y.rs:7" the drive's colon stays in the path, because what
// follows it is no number.
TEST(Editor, SplitLineCol) {
  const struct {
    const char* text;
    const char* path;
    std::optional<std::uint32_t> line;
    std::optional<std::uint32_t> col;
  } cases[] = {
      {"src/main.rs:12:5", "src/main.rs", 12, 5},
      {"/x/y.rs:7", "/x/y.rs", 7, std::nullopt},
      {"C:\\x\\y.rs:7", "C:\\x\\y.rs", 7, std::nullopt},
      {"a.rs:0", "a.rs:0", std::nullopt, std::nullopt},
      {"a.rs:0:5", "a.rs:0", 5, std::nullopt},
      {"a.rs:12:", "a.rs:12:", std::nullopt, std::nullopt},
      {"a.rs:4294967296", "a.rs:4294967296", std::nullopt, std::nullopt},
      {"a.rs:4294967295", "a.rs", 4294967295U, std::nullopt},
      {"a.rs:+3", "a.rs:+3", std::nullopt, std::nullopt},
      {":3", "", 3, std::nullopt},
      {"plain", "plain", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto split = split_line_col(c.text);
    EXPECT_EQ(split.path, c.path);
    EXPECT_EQ(split.line, c.line);
    EXPECT_EQ(split.col, c.col);
  }
}

// The files are empty since existence and kind are what count. The folder "a" in "./a/../b.txt" is
// not created, so that case passes just because ".." is folded as text before the disk is asked.
TEST(Editor, ResolvePathCandidate) {
  test::TempDir root;
  const auto proj = root / "proj";
  const auto home = root / "home";
  test::write_file(proj / "src/main.rs", "");
  test::write_file(proj / "b.txt", "");
  test::write_file(home / "notes.md", "");
  std::filesystem::create_directories(proj / "docs");
  const struct {
    const char* text;
    std::optional<PathLink> expected;
  } cases[] = {
      {"src/main.rs:12:5", PathLink{proj / "src/main.rs", 12, 5, false}},
      {"  ./a/../b.txt \n", PathLink{proj / "b.txt", std::nullopt, std::nullopt, false}},
      {"docs/", PathLink{proj / "docs", std::nullopt, std::nullopt, true}},
      {"~/notes.md:3", PathLink{home / "notes.md", 3, std::nullopt, false}},
      {"src//./main.rs", PathLink{proj / "src/main.rs", std::nullopt, std::nullopt, false}},
      {"../proj/b.txt", PathLink{proj / "b.txt", std::nullopt, std::nullopt, false}},
      {"b.txt:0", std::nullopt},
      {"missing.rs", std::nullopt},
      {"~", std::nullopt},
      {"~x", std::nullopt},
      {"", std::nullopt},
      {":3", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(resolve_path_candidate(c.text, proj, home), c.expected);
  }
  const auto absolute = (proj / "b.txt").string();
  EXPECT_EQ(resolve_path_candidate(absolute, "/elsewhere", std::nullopt)->path, proj / "b.txt");
  EXPECT_EQ(resolve_path_candidate("~/notes.md", proj, std::nullopt), std::nullopt);
  // The ".." at the root is dropped and the doubled slash after it counts as one, which leaves the
  // absolute path.
  EXPECT_EQ(resolve_path_candidate("/../" + absolute, "/", std::nullopt)->path, proj / "b.txt");
}

// The second "/a" and the "/b/" repeat earlier candidates and the empty entry is skipped, so five
// entries give two paths before the system one. These folders need not exist, as listing does not
// touch the disk.
TEST(Editor, LauncherCandidatesInPathOrderThenTheSystemInstall) {
  EXPECT_EQ(vscode_launcher_candidates("/a:/b:/a::/b/"),
            (std::vector<std::filesystem::path>{"/a/code", "/b/code", "/usr/share/code/bin/code"}));
  EXPECT_EQ(vscode_launcher_candidates(std::nullopt), std::vector<std::filesystem::path>{"/usr/share/code/bin/code"});

  test::TempDir dir;
  // A folder named "code" stands before the real script and has to be passed over.
  std::filesystem::create_directories(dir / "folder/code");
  test::write_script(dir / "real/code", "exit 0");
  EXPECT_EQ(first_existing_file({dir / "none/code", dir / "folder/code", dir / "real/code"}), dir / "real/code");
  EXPECT_EQ(first_existing_file({dir / "folder/code"}), std::nullopt);
}

// Puts the temporary bin folder at the head of PATH and starts each test in Portuguese, which the
// expected messages rely on. A test that switches to English is set back in TearDown, since the
// language is global.
class EditorLaunch : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("PATH", (dir_ / "bin").string() + ":/usr/bin:/bin");
    set_global_language(false);
  }
  void TearDown() override { set_global_language(false); }

  // The script writes one argument per line and then runs the body, which sets its output and exit
  // code. The quoted "$@" keeps an argument with blanks on one line, and ">" empties the file
  // first, so recorded() shows the latest run alone.
  void fake_code(const std::string& body) {
    test::write_script(dir_ / "bin/code",
                       "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + (dir_ / "args").string() + "\n" + body);
  }
  std::string recorded() { return test::read_file(dir_ / "args"); }

  test::TempDir dir_;
  test::EnvGuard env_;
};

// The blank in "my project" shows that a path arrives as a single argument, not split by a shell.
TEST_F(EditorLaunch, PassesTheArgumentsForEachKindOfTarget) {
  fake_code("exit 0");
  const auto folder = dir_ / "my project";
  std::filesystem::create_directories(folder);

  ASSERT_TRUE(open_folder_in_vscode(folder));
  EXPECT_EQ(recorded(), folder.string() + "\n");

  ASSERT_TRUE(open_path_in_vscode(PathLink{folder, std::nullopt, std::nullopt, true}));
  EXPECT_EQ(recorded(), "--new-window\n" + folder.string() + "\n");

  // This file is not created: open_path_in_vscode takes the link as it is and leaves existence to
  // resolve_path_candidate.
  const auto file = folder / "file";
  ASSERT_TRUE(open_path_in_vscode(PathLink{file, 12, 5, false}));
  EXPECT_EQ(recorded(), "-g\n" + file.string() + ":12:5\n");
  ASSERT_TRUE(open_path_in_vscode(PathLink{file, 12, std::nullopt, false}));
  EXPECT_EQ(recorded(), "-g\n" + file.string() + ":12\n");
  ASSERT_TRUE(open_path_in_vscode(PathLink{file, std::nullopt, std::nullopt, false}));
  EXPECT_EQ(recorded(), "-g\n" + file.string() + "\n");
}

TEST_F(EditorLaunch, ALauncherInstalledInAFolderOnlyTheLoginPathNamesIsUsed) {
  const auto late = dir_ / "late-bin";
  test::write_script(dir_ / "shell", "PATH='" + late.string() + ":/usr/bin:/bin'\nexport PATH\nexec /bin/sh -c \"$4\"");
  env_.set("SHELL", (dir_ / "shell").string());
  test::write_script(late / "code", "printf '%s\\n' \"$@\" > " + (dir_ / "args").string());

  ASSERT_TRUE(open_folder_in_vscode(dir_.path()));
  EXPECT_EQ(recorded(), dir_.path().string() + "\n");
}

TEST_F(EditorLaunch, LauncherFailureCarriesItsTrimmedStderr) {
  // Standard output must stay out of the message, and the blanks and line break around the
  // standard error text are trimmed.
  fake_code("echo noise; printf '  \\n cannot open it \\n' >&2; exit 1");
  EXPECT_EQ(open_folder_in_vscode(dir_.path()).error().texto, "não foi possível abrir o VS Code: cannot open it");
  set_global_language(true);
  EXPECT_EQ(open_folder_in_vscode(dir_.path()).error().texto, "could not open VS Code: cannot open it");
  // With exit code 0 a warning on standard error does not make the call fail.
  fake_code("echo warning >&2; exit 0");
  EXPECT_TRUE(open_folder_in_vscode(dir_.path()));
}

TEST_F(EditorLaunch, WithoutALauncherNothingRuns) {
  // The system-wide path is a candidate whatever PATH holds, so an installed VS Code would really
  // be started here.
  if (std::filesystem::exists("/usr/share/code/bin/code")) GTEST_SKIP() << "VS Code is installed system-wide";
  env_.set("PATH", (dir_ / "bin").string());
  const auto result = open_folder_in_vscode(dir_.path());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().texto,
            "VS Code não encontrado. Instale o VS Code ou o comando “code” (Shell Command: Install 'code' command in "
            "PATH).");
  // Without a launcher the line and column are dropped and the bare program name stands in.
  EXPECT_EQ(vscode_args(PathLink{"/x", 3, 4, false}, std::nullopt), (VsCodeCommand{"code", {"/x"}}));
}

}  // namespace
}  // namespace morvik::workspace
