/*
 * Checks how the report files in a task worktree's `.morvik` folder are read, detected, discarded
 * and matched by path. The fixture sets up one task worktree, and the tests write raw bytes into
 * it and compare what the readers make of them. Rows of a table share that worktree, so each loop
 * clears the previous row's file first. Expected messages are in Portuguese unless a test switches
 * the language.
 */
#include "desktop/missoes/tarefa/task_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "desktop/missoes/test_repo.hpp"
#include "tests/support/language.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::missoes {
namespace {

// The report files of a task's worktree.
class TaskFiles : public test::MissionRepo {
 protected:
  // The numbers are the mission and task in `worktree`, whose initializer has already run when
  // this body does.
  TaskFiles() { task_branch(1, 1, "t", {}); }

  void put(std::string_view file, std::string_view content) { test::write_file(worktree / file, content); }

  // False selects Portuguese, the language of the expected messages; a test that needs English
  // puts a second guard over this one.
  test::LanguageGuard pt{false};
  std::filesystem::path worktree = worktrees(1) / "1";
};

TEST_F(TaskFiles, TaskResultIsAbsentUntilItsJsonIsWholeThenParsedOrInvalid) {
  // The rows separate text that may still grow into valid JSON from text that cannot. A lone \xc3
  // at the end is the first half of a character, so the result is absent with no reason given,
  // while \xff can never be UTF-8 and gives one. Complete JSON with a wrong status is invalid
  // instead. Columns count from 1: in the trailing characters row the closing brace is column 19
  // and the x is column 21.
  const struct {
    const char* name;
    std::optional<std::string> content;
    TaskResultRead expected;
  } cases[] = {
      {"no file", std::nullopt, ResultAbsent{}},
      {"empty file", "", ResultAbsent{}},
      {"cut before the closing brace", "{\"status\":\"pronta\"", ResultAbsent{}},
      {"cut inside a string", "{\"status\":\"pro", ResultAbsent{}},
      {"not UTF-8", "{\"status\":\"pronta\",\"resumo\":\"\xff\"}", ResultAbsent{"o arquivo não é UTF-8"}},
      {"cut inside a character", "{\"status\":\"pronta\",\"resumo\":\"n\xc3", ResultAbsent{}},
      {"whole", "{\"status\":\"pronta\",\"resumo\":\" fiz \",\"extra\":1}\n",
       TaskResult{TaskResultStatus::pronta, " fiz "}},
      {"no resumo", "{\"status\":\"falhou\"}", TaskResult{TaskResultStatus::falhou, ""}},
      {"array form", "[\"bloqueada\",\"sem acesso\"]", TaskResult{TaskResultStatus::bloqueada, "sem acesso"}},
      {"byte-order mark", "\xEF\xBB\xBF{\"status\":\"pronta\"}",
       ResultInvalid{"JSON inválido: expected value at line 1 column 1"}},
      {"trailing characters", "{\"status\":\"pronta\"} x",
       ResultInvalid{"JSON inválido: trailing characters at line 1 column 21"}},
      {"status with a capital", "{\"status\":\"Pronta\"}",
       ResultInvalid{"status desconhecido \"Pronta\" (use pronta, bloqueada ou falhou)"}},
      {"no status", "{\"resumo\":\"x\"}", ResultInvalid{"JSON inválido: missing field `status` at line 1 column 14"}},
      {"status twice", "{\"status\":\"pronta\",\"status\":\"falhou\"}",
       ResultInvalid{"JSON inválido: duplicate field `status` at line 1 column 27"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, the row with no content would read what an earlier row left.
    std::filesystem::remove(worktree / kTarefaJson);
    if (c.content) put(kTarefaJson, *c.content);
    EXPECT_EQ(read_task_result(worktree), c.expected);
  }
}

// What stands where the result should be and is no file to read says what
// it is, so the agent that ended beside it is failed for that.
TEST_F(TaskFiles, AResultThatCannotBeReadSaysWhy) {
  const auto result = worktree / kTarefaJson;
  const struct {
    const char* name;
    // Opening a FIFO for reading normally blocks until a writer appears, so that row would hang if
    // the reader simply opened the path.
    void (*make)(const std::filesystem::path&);
  } cases[] = {
      {"a link", [](const std::filesystem::path& at) { std::filesystem::create_symlink("/etc/hostname", at); }},
      {"a FIFO", [](const std::filesystem::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); }},
      {"a folder", [](const std::filesystem::path& at) { std::filesystem::create_directory(at); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the folder case too, and removes a link itself rather than its target.
    std::filesystem::remove_all(result);
    std::filesystem::create_directories(result.parent_path());
    c.make(result);
    const auto read = read_task_result(worktree);
    const auto* absent = std::get_if<ResultAbsent>(&read);
    ASSERT_NE(absent, nullptr);
    ASSERT_TRUE(absent->ilegivel);
    EXPECT_NE(absent->ilegivel->find("tarefa.json"), std::string::npos) << *absent->ilegivel;
  }
}

TEST_F(TaskFiles, UnknownStatusIsReportedInTheUiLanguage) {
  test::LanguageGuard en(true);
  EXPECT_EQ(parse_task_result("{\"status\":\"ok\"}").error().texto,
            "unknown status \"ok\" (use pronta, bloqueada, or falhou)");
}

TEST_F(TaskFiles, ConsolidationResultNeedsProntaOrBloqueada) {
  // Stricter than a task result on status and shape: falhou and the array form are both refused
  // here. It is looser on resumo, where a number becomes an empty text instead of an error.
  const std::string bad_status = "status deve ser \"pronta\" ou \"bloqueada\"";
  const struct {
    const char* name;
    std::optional<std::string> content;
    ConsolidationResultRead expected;
  } cases[] = {
      {"no file", std::nullopt, ResultAbsent{}},
      {"cut short", "{\"status\":", ResultAbsent{}},
      {"trimmed resumo", "{\"status\":\"pronta\",\"resumo\":\"  tudo junto \\n\"}",
       ConsolidationResult{true, "tudo junto"}},
      {"resumo not a text", "{\"status\":\"bloqueada\",\"resumo\":5}", ConsolidationResult{false, ""}},
      {"falhou", "{\"status\":\"falhou\"}", ResultInvalid{bad_status}},
      {"not an object", "[\"pronta\"]", ResultInvalid{bad_status}},
      {"broken JSON has no prefix", "{\"status\" 1}", ResultInvalid{"expected `:` at line 1 column 11"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(worktree / kConsolidacaoJson);
    if (c.content) put(kConsolidacaoJson, *c.content);
    EXPECT_EQ(read_consolidation_result(worktree), c.expected);
  }
}

TEST_F(TaskFiles, AcceptanceCodeAndBlankOutput) {
  // 2147483648 is one past the largest signed 32-bit value, so it gives no code rather than a
  // wrapped one. A plus sign and a trailing line break are accepted, a second number is not.
  const struct {
    std::optional<std::string> content;
    std::optional<std::int32_t> code;
  } codes[] = {{std::nullopt, std::nullopt}, {"0\r\n", 0},          {"-1", -1},         {"+7", 7},
               {"+-7", std::nullopt},        {"abc", std::nullopt}, {"", std::nullopt}, {"-", std::nullopt},
               {"2147483648", std::nullopt}, {"3 4", std::nullopt}};
  for (const auto& c : codes) {
    SCOPED_TRACE(c.content.value_or("(no file)"));
    std::filesystem::remove(worktree / kAceiteCodigo);
    if (c.content) put(kAceiteCodigo, *c.content);
    EXPECT_EQ(read_acceptance_exit_code(worktree), c.code);
  }
  // A missing file is not blank but an empty one is. The fourth row mixes a C1 control, an escape
  // and a non-ASCII space, so blankness goes beyond ASCII; a caret counts as blank only as part of
  // "^D".
  const struct {
    std::optional<std::string> content;
    bool blank;
  } outputs[] = {{std::nullopt, false}, {"", true},   {"^D\r\n^D\n\t", true}, {"\xC2\x85\x1B \xE2\x80\x83", true},
                 {"^D\n.", false},      {"^", false}, {"\xff", false}};
  for (const auto& c : outputs) {
    SCOPED_TRACE(c.content.value_or("(no file)"));
    std::filesystem::remove(worktree / kAceiteSaida);
    if (c.content) put(kAceiteSaida, *c.content);
    EXPECT_EQ(acceptance_output_is_blank(worktree), c.blank);
  }
}

// An agent moves a folder on the way to its worktree's report aside and
// leaves in its place a link to a copy outside the project.
TEST_F(TaskFiles, NoReportIsSeenReadOrRemovedThroughALinkOnTheWay) {
  namespace fs = std::filesystem;
  const std::string pronta = "{\"status\":\"pronta\"}";
  // The link is tried at the mission's folder, the worktree itself and its `.morvik`, since
  // checking just the last step of the path would miss the first two.
  for (const char* on_the_way : {".morvik/worktrees/1", ".morvik/worktrees/1/1", ".morvik/worktrees/1/1/.morvik"}) {
    SCOPED_TRACE(on_the_way);
    put(kTarefaJson, pronta);
    const auto place = repo.path() / on_the_way;
    const test::TempDir outside;
    const auto copy = outside.path() / "copy";
    // The copy holds a valid result, so a reader that followed the link would return pronta
    // instead of absent.
    fs::copy(place, copy, fs::copy_options::recursive);
    fs::rename(place, outside.path() / "moved");
    fs::create_symlink(copy, place);

    EXPECT_FALSE(file_present(worktree, kTarefaJson));
    const auto read = read_task_result(worktree);
    ASSERT_TRUE(std::holds_alternative<ResultAbsent>(read));
    EXPECT_TRUE(std::get<ResultAbsent>(read).ilegivel) << "it says why it was not read";
    discard_file(worktree, kTarefaJson);
    // For the first place the relative path is "1/.morvik/tarefa.json", for the last just
    // "tarefa.json".
    EXPECT_TRUE(fs::exists(copy / (worktree / kTarefaJson).lexically_relative(place))) << "the file outside survives";

    // Removes the link alone; the real folder must be back before `outside` goes out of scope and
    // for the next round.
    fs::remove(place);
    fs::rename(outside.path() / "moved", place);
  }
  // With no link on the way the same calls work again, which shows that the refusals above came
  // from the link.
  const TaskResultRead put_back = TaskResult{TaskResultStatus::pronta, ""};
  EXPECT_EQ(read_task_result(worktree), put_back) << "all put back";
  discard_file(worktree, kTarefaJson);
  EXPECT_FALSE(file_present(worktree, kTarefaJson));
}

TEST_F(TaskFiles, InternalAndWorkingFilesAreExactPaths) {
  // Paths match from the worktree's root with forward slashes. `.gitignore` is on the internal
  // list yet is no working file, so the two lists are not interchangeable.
  EXPECT_TRUE(is_internal_task_file(".morvik/.gitignore"));
  EXPECT_TRUE(is_internal_task_file(".morvik/consolidacao.json"));
  EXPECT_FALSE(is_internal_task_file(".morvik\\tarefa.json"));
  EXPECT_FALSE(is_internal_task_file("sub/.morvik/tarefa.json"));
  EXPECT_TRUE(is_not_working_file(".morvik/.gitignore"));
  EXPECT_TRUE(is_not_working_file("src/a.cpp"));
  EXPECT_FALSE(is_not_working_file(".morvik/aceite.saida"));
}

TEST_F(TaskFiles, ExcludedPathsFollowTheProjectCopyEntries) {
  const std::vector<std::string> own = {".morvik/preparo.ok",   ".morvik/tarefa.json",   ".morvik/aceite.codigo",
                                        ".morvik/aceite.saida", ".morvik/aceite.inicio", ".morvik/aceites"};
  EXPECT_EQ(task_excluded_paths(worktree), own);
  // The worktree stands in for the project here. "././a//" loses its repeated prefix and slashes
  // to become "a", and "." names nothing once stripped, so it adds no entry.
  put(".morvik/projeto.json", R"({"copiar": ["./.env", "config/", "././a//", "."]})");
  std::vector<std::string> with_copies = own;
  with_copies.insert(with_copies.end(), {".env", "config", "a"});
  EXPECT_EQ(task_excluded_paths(worktree), with_copies);
  // A configuration that does not parse drops the project's entries but keeps the system's own.
  put(".morvik/projeto.json", "{");
  EXPECT_EQ(task_excluded_paths(worktree), own);
}

}  // namespace
}  // namespace morvik::missoes
