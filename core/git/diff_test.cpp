/*
 * Checks the diff functions on two levels: diff_records alone, on handwritten output, and the rest
 * against a real repository. The fixture commits three files as the base; each test then changes
 * some of them, commits, and compares the two revisions. Besides the results, the tests pin down
 * error texts, the place where a long diff is cut, and the exact arguments and order of the git
 * calls.
 */
#include "core/git/diff.hpp"

#include <gtest/gtest.h>

#include "core/base/idioma.hpp"
#include "core/base/utf8.hpp"
#include "tests/support/git_repo.hpp"

namespace morvik::git {
namespace {

using std::nullopt;
using namespace std::string_literals;

TEST(DiffRecords, StatusLettersPathsAndCounts) {
  // The s suffix makes a std::string with its full length; as a plain C string the text would end
  // at the first \0.
  const std::string name_status(
      "M\0a.txt\0A\0novo.txt\0D\0velho.txt\0R087\0de.txt\0para.txt\0"
      "C100\0fonte.txt\0copia.txt\0T\0link\0U\0conflito.txt\0A\0img.png\0"s);
  // The literal is broken after \0 where a digit follows, since "\00" would be read as a single
  // octal escape. "+5" checks that a count with a plus sign is read as 5.
  const std::string numstat(
      "3\t1\ta.txt\0+5\t0\tnovo.txt\0"
      "0\t7\tvelho.txt\0"
      "2\t2\t\0de.txt\0para.txt\0"
      "0\t0\t\0fonte.txt\0copia.txt\0"
      "-\t-\timg.png\0"
      "9\t9\ta.txt\0"s);
  // The result follows the order of name_status. link (T) and conflito.txt (U) have no numstat
  // line, so their counts are absent, not zero.
  const std::vector<DiffFile> expected = {
      {"a.txt", nullopt, "modified", 9u, 9u},  // a later line for the same path wins
      {"novo.txt", nullopt, "added", 5u, 0u},          {"velho.txt", nullopt, "deleted", 0u, 7u},
      {"para.txt", "de.txt", "renamed", 2u, 2u},       {"copia.txt", nullopt, "added", 0u, 0u},
      {"link", nullopt, "modified", nullopt, nullopt}, {"conflito.txt", nullopt, "modified", nullopt, nullopt},
      {"img.png", nullopt, "added", nullopt, nullopt},
  };
  EXPECT_EQ(diff_records(name_status, numstat), expected);
  EXPECT_EQ(diff_records("", ""), std::vector<DiffFile>());
}

class Diffs : public ::testing::Test {
 protected:
  Diffs() {
    set_global_language(false);
    base = repo.commit({{"a.txt", "um\ndois\ntres\n"}, {"mover.txt", "conteudo que se move\n"}, {"fica.txt", "x\n"}});
  }

  // Declared before the repository, so that git already runs in this environment when the
  // repository is made.
  test::GitEnvironment git_env;
  test::GitRepo repo;
  std::string base;
};

TEST_F(Diffs, BranchSummary) {
  repo.git({"checkout", "-q", "-b", "zd-1-t1"});
  repo.git({"mv", "mover.txt", "movido.txt"});
  repo.write("a.txt", "um\nDOIS\ntres\nquatro\n");
  repo.write("pasta nova/ação.txt", "linha\n");
  // The length is given because the bytes include NULs, which are also what makes git treat the
  // file as binary.
  repo.write("img.bin", std::string("\x89PNG\0\0\x01", 7));
  const auto head = repo.commit({}, "tarefa");

  const auto summary = branch_diff_files(repo.path(), "main", "zd-1-t1");
  ASSERT_TRUE(summary.has_value()) << summary.error().texto;
  const std::vector<DiffFile> expected = {
      {"a.txt", nullopt, "modified", 2u, 1u},
      {"img.bin", nullopt, "added", nullopt, nullopt},
      {"movido.txt", "mover.txt", "renamed", 0u, 0u},
      {"pasta nova/ação.txt", nullopt, "added", 1u, 0u},
  };
  // Called with branch names, the summary still holds commit ids. The totals are 2 + 0 + 1 = 3
  // added and 1 deleted; img.bin has no counts and adds nothing.
  EXPECT_EQ(*summary, (DiffSummary{base, head, expected, 3u, 1u}));
}

TEST_F(Diffs, FileDiffs) {
  repo.git({"mv", "mover.txt", "movido.txt"});
  repo.write("pasta nova/ação.txt", "linha nova\n");
  repo.write("img.bin", std::string("\x89PNG\0\0\x01", 7));
  const auto head = repo.commit({});

  const auto special = file_diff_stats(repo.path(), base, head, "pasta nova/ação.txt");
  ASSERT_TRUE(special.has_value()) << special.error().texto;
  EXPECT_EQ(special->path, "pasta nova/ação.txt");
  EXPECT_NE(special->texto.find("+linha nova\n"), std::string::npos) << special->texto;
  EXPECT_FALSE(special->truncado);
  EXPECT_FALSE(special->binario);

  // Only the new name is given; the rename header appears because file_diff finds the old path and
  // adds it.
  const auto renamed = file_diff_stats(repo.path(), base, head, "movido.txt");
  ASSERT_TRUE(renamed.has_value()) << renamed.error().texto;
  EXPECT_NE(renamed->texto.find("rename from mover.txt\nrename to movido.txt\n"), std::string::npos) << renamed->texto;

  // Comparing the result directly with a FileDiff also fails when it holds an error.
  EXPECT_EQ(file_diff_stats(repo.path(), base, head, "img.bin"), (FileDiff{"img.bin", "", false, true}));
  // A path that did not change gets an empty text, and a wildcard matches only itself.
  EXPECT_EQ(file_diff_stats(repo.path(), base, head, "fica.txt"), (FileDiff{"fica.txt", "", false, false}));
  EXPECT_EQ(file_diff_stats(repo.path(), base, head, "*.txt"), (FileDiff{"*.txt", "", false, false}));
}

TEST_F(Diffs, ALongDiffIsCutAtACharacterBoundary) {
  // 600000 bytes is above the limit of 524288, and the accented letters take two bytes each, so
  // the limit may fall inside a character.
  std::string big;
  while (big.size() < 600000) big += "linha com acentuação: ãéíõú ç\n";
  const auto head = repo.commit({{"grande.txt", big}});
  // The same diff made directly by git is the reference; the cut text must be an exact prefix of
  // it.
  const std::string full = repo.git({"diff", "-M", base, head, "--", "grande.txt"});
  ASSERT_GT(full.size(), DIFF_TEXT_LIMIT);

  const auto diff = file_diff_stats(repo.path(), base, head, "grande.txt");
  ASSERT_TRUE(diff.has_value()) << diff.error().texto;
  EXPECT_TRUE(diff->truncado);
  EXPECT_LE(diff->texto.size(), DIFF_TEXT_LIMIT);
  // A UTF-8 character has at most 4 bytes, so the cut moves back 3 at most.
  EXPECT_GE(diff->texto.size(), DIFF_TEXT_LIMIT - 3);
  EXPECT_TRUE(is_valid_utf8(diff->texto));
  EXPECT_EQ(diff->texto, full.substr(0, diff->texto.size()));

  // The cut lands exactly on the limit when a character ends there.
  const auto exact = file_diff(repo.path(), base, head, "grande.txt", 10);
  ASSERT_TRUE(exact.has_value());
  // The first 10 bytes are "diff --git", all ASCII, so the cut has no reason to move back.
  EXPECT_EQ(exact->texto, full.substr(0, 10));
  EXPECT_TRUE(exact->truncado);
  // A limit equal to the size is not exceeded: the text comes whole and is not marked as cut.
  const auto whole = file_diff(repo.path(), base, head, "grande.txt", full.size());
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(whole->texto, full);
  EXPECT_FALSE(whole->truncado);
}

TEST_F(Diffs, Refusals) {
  const auto head = repo.commit({{"a.txt", "mudou\n"}});
  const std::string bad_base = "git rev-parse --verify nada^{commit} falhou: fatal: Needed a single revision";
  EXPECT_EQ(branch_diff_files(repo.path(), "nada", head).error().texto, bad_base);
  // With both revisions unknown the error names "outra", the head, because it is resolved first.
  EXPECT_EQ(branch_diff_files(repo.path(), "nada", "outra").error().texto,
            "git rev-parse --verify outra^{commit} falhou: fatal: Needed a single revision");
  // file_diff_stats does not resolve the revisions beforehand, so an unknown one fails in the
  // first git diff, the one for the status letters.
  EXPECT_TRUE(file_diff_stats(repo.path(), "nada", head, "a.txt")
                  .error()
                  .texto.starts_with("git diff --name-status -z -M nada "));

  // Both ids exist in the other repository, but the check of the folder comes first and decides
  // the error.
  const test::TempDir plain;
  EXPECT_EQ(branch_diff_files(plain.path(), base, head).error().texto, "a pasta do projeto não é um repositório git");
  EXPECT_EQ(file_diff_stats(plain.path(), base, head, "a.txt").error().texto,
            "a pasta do projeto não é um repositório git");
}

TEST_F(Diffs, ArgumentsOfTheTextDiff) {
  repo.git({"mv", "mover.txt", "movido.txt"});
  const auto head = repo.commit({});
  // Created after the commits, so the calls compared are those of file_diff.
  test::FakeGitLog log;
  ASSERT_TRUE(file_diff(repo.path(), base, head, "movido.txt", DIFF_TEXT_LIMIT).has_value());
  std::vector<std::vector<std::string>> seen;
  // The first eight arguments come before the part under test and are left out of the comparison.
  for (const auto& call : log.calls()) seen.emplace_back(call.args.begin() + 8, call.args.end());
  // Four steps of file_diff show in three calls sorted by time: the two that build the file list,
  // the counts that tell a binary file, and the text. The last two name the new path and then the
  // old one.
  const std::vector<std::vector<std::string>> expected = {
      {"diff", "--no-ext-diff", "--no-textconv", "--name-status", "-z", "-M", "--end-of-options", base, head},
      {"diff", "--no-ext-diff", "--no-textconv", "--numstat", "-z", "-M", "--end-of-options", base, head},
      {"--literal-pathspecs", "diff", "--no-ext-diff", "--no-textconv", "-M", "--numstat", "--end-of-options", base,
       head, "--", "movido.txt", "mover.txt"},
      {"--literal-pathspecs", "diff", "--no-ext-diff", "--no-textconv", "-M", "--end-of-options", base, head, "--",
       "movido.txt", "mover.txt"},
  };
  EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace morvik::git
