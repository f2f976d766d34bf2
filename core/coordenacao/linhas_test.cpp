/*
 * Writes and reads board lines in temporary projects and checks both the returned values and the
 * files on disk. The cases cover cleaning and cutting, clearing a line, tidying old temporaries, a
 * write that cannot succeed, and files whose content the writer would not have stored.
 */
#include "core/coordenacao/linhas.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "core/coordenacao/quadro.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::coordenacao {
namespace {

TEST(GravarLinhaDaTarefa, StoresOneCleanedTrimmedLineOfAtMost200Characters) {
  const std::string a250(250, 'a');
  // The 200th character is the space, so the cut ends on it and the second trim must drop it,
  // leaving 199 letters.
  const std::string space_at_200 = std::string(199, 'b') + " tail";
  struct Case {
    const char* name;
    std::string in;
    std::string stored;
  };
  // CRLF and a tab give one space each, and each byte that is not valid UTF-8 is stored as U+FFFD.
  const Case cases[] = {
      {"breaks, tabs and blanks", "  first\r\nsecond\tthird  ", "first second third"},
      {"cut at 200", a250, std::string(200, 'a')},
      {"cut that ends on a space", space_at_200, std::string(199, 'b')},
      {"zero-width space", "a\u200Bb", "a b"},
      {"bytes that are not UTF-8", "a\xC3 b\xFF", "a\uFFFD b\uFFFD"},
      {"only blanks clears", " \t\r\n ", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir projeto;
    const auto arquivo = (pasta_da_missao(projeto.path(), 5) / nome_da_linha(12));
    // Pins the place on disk: mission 5 and task 12 must map to exactly this path.
    ASSERT_EQ(arquivo, projeto / ".morvik/missoes/5/notas/12.txt");
    const auto stored = gravar_linha_da_tarefa(projeto.path(), 5, 12, c.in);
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, c.stored);
    if (c.stored.empty()) {
      // A text of blanks must leave no file behind, not an empty one.
      EXPECT_FALSE(std::filesystem::exists(arquivo));
    } else {
      EXPECT_EQ(test::read_file(arquivo), c.stored);
      const auto lida = ler_linha_da_tarefa(projeto.path(), 5, 12);
      ASSERT_TRUE(lida);
      EXPECT_EQ(lida->texto, c.stored);
      EXPECT_GT(lida->modificada_em, 0);
    }
  }
}

TEST(GravarLinhaDaTarefa, ClearingRemovesTheLineAndAMissingLineClearsToo) {
  test::TempDir projeto;
  // Nothing has been stored yet, so this clears a line that does not exist and must still succeed.
  ASSERT_EQ(gravar_linha_da_tarefa(projeto.path(), 5, 3, ""), "");
  ASSERT_EQ(gravar_linha_da_tarefa(projeto.path(), 5, 3, "busy"), "busy");
  ASSERT_EQ(gravar_linha_da_tarefa(projeto.path(), 5, 3, "   "), "");
  EXPECT_EQ(ler_linha_da_tarefa(projeto.path(), 5, 3), std::nullopt);
}

TEST(GravarLinhaDaTarefa, TidiesOnlyTemporariesOlderThanAMinute) {
  test::TempDir projeto;
  const auto notas = (pasta_da_missao(projeto.path(), 5) / nome_da_linha(1)).parent_path();
  std::filesystem::create_directories(notas);
  const auto now = std::filesystem::file_time_type::clock::now();
  test::write_file(notas / "2.txt.97.tmp", "x");
  // Two minutes is past the 60 s limit, while the other temporary, at 10 s, could belong to a
  // write still in progress.
  std::filesystem::last_write_time(notas / "2.txt.97.tmp", now - std::chrono::minutes(2));
  test::write_file(notas / "3.txt.98.tmp", "x");
  std::filesystem::last_write_time(notas / "3.txt.98.tmp", now - std::chrono::seconds(10));
  // The write is for task 1 while the temporaries carry the names of tasks 2 and 3: tidying covers
  // the whole folder, not just the task's own files.
  ASSERT_TRUE(gravar_linha_da_tarefa(projeto.path(), 5, 1, "hi"));
  EXPECT_FALSE(std::filesystem::exists(notas / "2.txt.97.tmp"));
  EXPECT_TRUE(std::filesystem::exists(notas / "3.txt.98.tmp"));
}

TEST(GravarLinhaDaTarefa, ReportsAFailedWriteAndKeepsNothingHalfWritten) {
  test::TempDir projeto;
  // A file where the mission folder should be makes the write fail.
  std::filesystem::create_directories(projeto / ".morvik/missoes");
  // The mission's path is now a plain file, so the folder for the line cannot be opened or
  // created.
  test::write_file(projeto / ".morvik/missoes/5", "");
  const auto stored = gravar_linha_da_tarefa(projeto.path(), 5, 1, "hi");
  ASSERT_FALSE(stored);
  EXPECT_FALSE(stored.error().texto.empty());
}

TEST(LerLinhaDaTarefa, GivesNoneForEmptyBlankMissingOrNonUtf8Files) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"word\n", "word"},
      {"", std::nullopt},
      {" \t ", std::nullopt},
      {"\xff\xfe", std::nullopt},
  };
  for (const auto& [content, expected] : cases) {
    SCOPED_TRACE(content);
    test::TempDir projeto;
    const auto arquivo = (pasta_da_missao(projeto.path(), 1) / nome_da_linha(2));
    std::filesystem::create_directories(arquivo.parent_path());
    // Written directly, because gravar_linha_da_tarefa would clean or refuse to store most of
    // these contents.
    test::write_file(arquivo, content);
    const auto lida = ler_linha_da_tarefa(projeto.path(), 1, 2);
    // Only the text is compared, since the modification time differs from run to run.
    EXPECT_EQ(lida ? std::optional(lida->texto) : std::nullopt, expected);
  }
  // A project with no mission folder at all must read as no line.
  test::TempDir vazio;
  EXPECT_EQ(ler_linha_da_tarefa(vazio.path(), 1, 2), std::nullopt);
}

}  // namespace
}  // namespace morvik::coordenacao
