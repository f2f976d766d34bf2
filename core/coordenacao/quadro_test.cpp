/*
 * Exercises the board's file round trip in temporary projects: the exact bytes written, the
 * cleaning done on reading, the outcome for each kind of bad content, and replacement under
 * failure and under concurrent threads. Most tests start from the same sample board, which is also
 * compared with a file in testdata. The outcomes are told apart by the alternative that
 * LeituraQuadro holds.
 */
#include "core/coordenacao/quadro.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "tests/build_paths.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::coordenacao {
namespace {

// The sample holds quotes, a backslash, accented letters and control characters, so the exact-file
// test covers their escaping. A change here needs the same change in testdata/quadro_7.json.
Quadro quadro_da_missao_7() {
  return Quadro{
      7,
      1700000000,
      {{"porta-3000", "servidor de desenvolvimento", 1}, {"db", "banco de testes \"local\" \\ 5", 2}},
      {{3, "Build ação", "trabalhando", 1699999700, std::nullopt},
       {4, "Testes\tE2E\n\x01", "na_fila", 1699999900, "db"}},
      {{1699990000, "Não mexam no schema"}},
  };
}

std::filesystem::path arquivo_do_quadro(const std::filesystem::path& projeto, std::int64_t missao) {
  return pasta_da_missao(projeto, missao) / "quadro.json";
}

// The project starts empty, so the write must create .morvik, missoes and 7 by itself.
TEST(GravarQuadro, WritesTheExactFileIntoAFolderItCreates) {
  test::TempDir projeto;
  ASSERT_TRUE(gravar_quadro(projeto.path(), quadro_da_missao_7()));
  EXPECT_EQ(test::read_file(projeto / ".morvik/missoes/7/quadro.json"),
            test::read_file(std::filesystem::path(MORVIK_SOURCE_DIR) / "core/coordenacao/testdata/quadro_7.json"));
  // Empty lists are still written, as [], though a reader accepts a board without them.
  EXPECT_EQ(
      quadro_para_texto(Quadro{7, 1, {}, {}, {}}),
      "{\n  \"missao\": 7,\n  \"atualizado_em\": 1,\n  \"recursos\": [],\n  \"tarefas\": [],\n  \"avisos\": []\n}");
}

TEST(LerQuadro, GivesTheBoardBackWithItsTextsCleaned) {
  test::TempDir projeto;
  ASSERT_TRUE(gravar_quadro(projeto.path(), quadro_da_missao_7()));
  Quadro expected = quadro_da_missao_7();
  // The stored title is "Testes\tE2E\n\x01". Each control character becomes one space, so the tab
  // gives the space in the middle and the last two characters give the two at the end.
  expected.tarefas[1].titulo = "Testes E2E  ";
  EXPECT_EQ(std::get<Quadro>(ler_quadro(projeto.path(), 7)), expected);
}

TEST(LerQuadro, TellsMissingAndUnusableFilesApart) {
  struct Case {
    const char* name;
    const char* content;  // nullptr: no file
    int outcome;          // index in LeituraQuadro
  };
  // Outcome 0 is a board, 1 a missing file and 2 an unusable one, following the order of the
  // variant's alternatives; reordering LeituraQuadro changes these numbers. The array cases differ
  // by kind of field: [7,5] may leave off the defaulted lists, but a task of four values is
  // rejected because the place of esperando_recurso must be filled, even though the object form
  // may omit that key.
  const Case cases[] = {
      {"no file", nullptr, 1},
      {"only the required fields", R"({"missao":7,"atualizado_em":5})", 0},
      {"array form, lists left off", R"([7,5])", 0},
      {"unknown keys anywhere",
       R"({"x":{"y":[1]},"missao":7,"atualizado_em":5,"tarefas":[{"id":1,"titulo":"t","estado":"e","desde":1,"z":null}]})",
       0},
      {"waiting for null",
       R"({"missao":7,"atualizado_em":5,"tarefas":[{"id":1,"titulo":"t","estado":"e","desde":1,"esperando_recurso":null}]})",
       0},
      {"another mission", R"({"missao":8,"atualizado_em":5})", 2},
      {"task without desde", R"({"missao":7,"atualizado_em":5,"tarefas":[{"id":1,"titulo":"t","estado":"e"}]})", 2},
      {"key twice", R"({"missao":7,"missao":7,"atualizado_em":5})", 2},
      {"short task array", R"({"missao":7,"atualizado_em":5,"tarefas":[[1,"t","e",1]]})", 2},
      {"negative task id",
       R"({"missao":7,"atualizado_em":5,"tarefas":[{"id":-1,"titulo":"t","estado":"e","desde":1}]})", 2},
      {"empty file", "", 2},
      {"an array", "[]", 2},
      {"trailing text", R"({"missao":7,"atualizado_em":5} x)", 2},
      {"invalid UTF-8", "{\"missao\":7,\"atualizado_em\":5,\"avisos\":[{\"em\":1,\"texto\":\"\xff\"}]}", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir projeto;
    // The empty file has content "", not nullptr, so it is created and must be unusable rather
    // than missing.
    if (c.content != nullptr) {
      std::filesystem::create_directories(pasta_da_missao(projeto.path(), 7));
      test::write_file(arquivo_do_quadro(projeto.path(), 7), c.content);
    }
    EXPECT_EQ(static_cast<int>(ler_quadro(projeto.path(), 7).index()), c.outcome);
  }
}

// A repository may commit anything as the board: reading it never blocks on a
// FIFO nor takes in a file beyond the reader's limit.
TEST(LerQuadro, GivesUnreadableForAFifoAHugeFileOrAFolder) {
  const std::pair<const char*, std::function<void(const std::filesystem::path&)>> cases[] = {
      {"a FIFO", [](const auto& board) { ASSERT_EQ(mkfifo(board.c_str(), 0644), 0); }},
      {"a file past the limit",
       [](const auto& board) {
         // The padding is 17 MiB of spaces inside the object, which keeps the JSON valid: only the
         // size can make this board unreadable.
         test::write_file(board, "{\"missao\":7,\"atualizado_em\":5,\"avisos\":[]" + std::string(17 << 20, ' ') + "}");
       }},
      {"a folder", [](const auto& board) { std::filesystem::create_directories(board); }},
  };
  for (const auto& [name, make] : cases) {
    SCOPED_TRACE(name);
    test::TempDir projeto;
    std::filesystem::create_directories(pasta_da_missao(projeto.path(), 7));
    make(arquivo_do_quadro(projeto.path(), 7));
    // Opening a FIFO for reading normally waits for a writer, and none exists here, so a reader
    // that blocked would hang the test instead of failing it.
    EXPECT_TRUE(std::holds_alternative<QuadroIlegivel>(ler_quadro(projeto.path(), 7)));
  }
}

TEST(GravarQuadro, ReplacesTheBoardAndLeavesNoTemporaryWhenTheRenameFails) {
  test::TempDir projeto;
  ASSERT_TRUE(gravar_quadro(projeto.path(), Quadro{7, 1, {}, {}, {}}));
  // The second write lands on an existing board, and the comparison below shows that nothing of
  // the first remains.
  ASSERT_TRUE(gravar_quadro(projeto.path(), quadro_da_missao_7()));
  EXPECT_EQ(test::read_file(arquivo_do_quadro(projeto.path(), 7)), quadro_para_texto(quadro_da_missao_7()));

  // A folder in the board's place cannot be replaced by a file.
  test::TempDir outro;
  std::filesystem::create_directories(arquivo_do_quadro(outro.path(), 7) / "dentro");
  const auto result = gravar_quadro(outro.path(), quadro_da_missao_7());
  ASSERT_FALSE(result);
  EXPECT_FALSE(result.error().texto.empty());
  // The folder standing at quadro.json is the one entry expected; any other name would be a
  // temporary left by the failed write.
  for (const auto& entry : std::filesystem::directory_iterator(pasta_da_missao(outro.path(), 7))) {
    EXPECT_EQ(entry.path().filename(), "quadro.json") << entry.path();
  }
}

// Threads of one process writing the board at once, boards of different
// lengths, while another reads it: every write succeeds, every read finds a
// whole board, and no temporary is left.
TEST(GravarQuadro, WritesFromManyThreadsAtOnceEachLandWhole) {
  test::TempDir projeto;
  constexpr int kWriters = 8;
  constexpr int kWrites = 40;
  const auto board_of = [](int writer, int write) {
    Quadro quadro = quadro_da_missao_7();
    // The timestamp identifies the board: writer 3, write 12 gives 3012, which the end of the test
    // splits back into 3 and 12. This holds while kWrites stays at or below 1000.
    quadro.atualizado_em = writer * 1000 + write;
    quadro.tarefas[1].titulo = "Testes E2E";  // read back as written
    // Both factors vary the length: writer 3, write 12 has three notices of 84 letters, while
    // writer 8, write 39 has eight of 273. A mix of two boards would therefore not parse or not
    // compare equal.
    quadro.avisos.assign(static_cast<std::size_t>(writer), {1, std::string(static_cast<std::size_t>(write) * 7, 'a')});
    return quadro;
  };
  // A board must exist before the reader starts, since a missing file would count as a bad read.
  ASSERT_TRUE(gravar_quadro(projeto.path(), board_of(0, 0)));
  // The threads only count failures; the expectations run on the main thread after the joins.
  std::atomic<int> failed_writes{0};
  std::atomic<int> bad_reads{0};
  std::atomic<bool> writing{true};
  std::thread reader([&] {
    while (writing) {
      if (!std::holds_alternative<Quadro>(ler_quadro(projeto.path(), 7))) ++bad_reads;
    }
  });
  std::vector<std::thread> writers;
  for (int writer = 1; writer <= kWriters; ++writer) {
    writers.emplace_back([&, writer] {
      for (int write = 0; write < kWrites; ++write) {
        if (!gravar_quadro(projeto.path(), board_of(writer, write))) ++failed_writes;
      }
    });
  }
  for (auto& writer : writers) writer.join();
  // Cleared only after the writers are joined, so the reader keeps reading for as long as they
  // write.
  writing = false;
  reader.join();
  EXPECT_EQ(failed_writes, 0);
  EXPECT_EQ(bad_reads, 0);
  // Which write came last is not known, so the board is rebuilt from its own timestamp and
  // compared whole.
  const auto left = std::get<Quadro>(ler_quadro(projeto.path(), 7));
  const int writer = static_cast<int>(left.atualizado_em / 1000);
  EXPECT_EQ(left, board_of(writer, static_cast<int>(left.atualizado_em % 1000)));
  for (const auto& entry : std::filesystem::directory_iterator(pasta_da_missao(projeto.path(), 7))) {
    EXPECT_EQ(entry.path().filename(), "quadro.json");
  }
}

}  // namespace
}  // namespace morvik::coordenacao
