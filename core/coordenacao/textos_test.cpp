/*
 * Pins the exact wording, in Portuguese and in English, of the texts that describe a mission's
 * board and resources. The small helpers are checked with tables of inputs. The long texts are
 * read from a project folder that the BoardScene fixture fills with a board, a task line, holders
 * and queue tickets, all dated relative to one fixed time. The language is global to the process,
 * so tests that switch to English put Portuguese back before they end; the other tests count on
 * it.
 */
#include "core/coordenacao/textos.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <limits>

#include "core/base/idioma.hpp"
#include "core/coordenacao/linhas.hpp"
#include "core/coordenacao/quadro.hpp"
#include "core/coordenacao/turnos_de_teste.hpp"
#include "tests/support/env.hpp"

namespace morvik::coordenacao {
namespace {

// Sets the process language for one scope. The destructor goes back to Portuguese whatever the
// language was before, so an inner scope inside an English one would leave Portuguese behind.
class InLanguage {
 public:
  explicit InLanguage(bool english) { set_global_language(english); }
  ~InLanguage() { set_global_language(false); }
};

TEST(DuracaoCurta, RoundsDownToSecondsMinutesOrHours) {
  // Both sides of each unit change are covered. 3659 s is one hour and 59 s, and the seconds are
  // dropped, giving "1 h"; one second more completes a minute and gives "1 h 1 min". Zero minutes
  // after the hour are left out.
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0 s"},    {59, "59 s"},  {60, "1 min"},       {3599, "59 min"},
      {3600, "1 h"}, {3659, "1 h"}, {3660, "1 h 1 min"}, {-5, "0 s"},
  };
  for (const auto& [s, text] : cases) EXPECT_EQ(duracao_curta(s), text) << s;
}

TEST(Ordinal, UsesTheFeminineSignOrTheEnglishSuffixes) {
  // In English 11, 12, 13 and 111 take "th" although they end in 1, 2 or 3, while 21 and 102
  // follow their last digit. An implementation that looks at the last digit alone fails here.
  const std::tuple<std::uint64_t, const char*, const char*> cases[] = {
      {1, "1ª", "1st"},    {2, "2ª", "2nd"},    {3, "3ª", "3rd"},    {4, "4ª", "4th"},       {11, "11ª", "11th"},
      {12, "12ª", "12th"}, {13, "13ª", "13th"}, {21, "21ª", "21st"}, {102, "102ª", "102nd"}, {111, "111ª", "111th"},
  };
  for (const auto& [n, pt, en] : cases) {
    {
      InLanguage lang(false);
      EXPECT_EQ(ordinal(n), pt);
    }
    InLanguage lang(true);
    EXPECT_EQ(ordinal(n), en);
  }
}

// The reader's mission comes first in the arguments, then the task's own. With 7 and 7 the mission
// is left out; with 7 and 4 it is named, also in front of the consolidation.
TEST(RotuloDaTarefa, NamesTheMissionOnlyWhenItIsAnotherOne) {
  InLanguage pt(false);
  EXPECT_EQ(rotulo_da_tarefa(7, 7, 3), "tarefa #3");
  EXPECT_EQ(rotulo_da_tarefa(7, 7, 0), "consolidação");
  EXPECT_EQ(rotulo_da_tarefa(7, 4, 0), "missão #4, consolidação");
  set_global_language(true);
  EXPECT_EQ(rotulo_da_tarefa(7, 4, 2), "mission #4, task #2");
}

// Mission 7 of a project shared with mission 4: task 3 holds porta-3000 and
// waits second for db; task 4 waits for banco, held by mission 4's task 2.
class BoardScene : public ::testing::Test {
 protected:
  // This is 22:13:20 UTC, so the notice dated 1700000040, forty seconds later, must print as
  // 22:14.
  static constexpr std::int64_t agora = 1700000000;

  void SetUp() override {
    // Notices print a time of day, so the zone is fixed to keep the expected text independent of
    // the machine; tzset makes the C library read the new value.
    env_.set("TZ", "UTC");
    tzset();
    const auto& p = projeto_.path();
    // The board is 121 s old, one second past the limit, which brings up the warning that Morvik
    // seems closed. The second notice has a time too large to be turned into a time of day, and
    // its text must still appear, after "--:--".
    ASSERT_TRUE(gravar_quadro(
        p,
        Quadro{7,
               agora - 121,
               {{"porta-3000", "servidor", 1}, {"banco", "banco de testes", 1}},
               {{3, "Build", "trabalhando", agora - 300, std::nullopt}, {4, "Testes", "na_fila", agora - 30, "banco"}},
               {{1700000040, "Não mexam no schema"}, {std::numeric_limits<std::int64_t>::max(), "longe"}}}));
    ASSERT_TRUE(gravar_linha_da_tarefa(p, 7, 3, "compilando"));
    const auto ms = [](std::int64_t s) { return static_cast<std::uint64_t>(s) * 1000; };
    // The first number in each identity sets the queue order, then come mission, task and process.
    // Mission 4's ticket (1) is ahead of task 4's (2) for banco, yet task 4 is expected as first
    // in the queue, because the holder is not counted.
    held_.push_back(teste::holder(p, "banco", {1, 4, 2, 1001}, ms(agora - 60), "npm run migrate"));
    tickets_.push_back(teste::ticket(p, "banco", {2, 7, 4, 1002}, "npm test"));
    held_.push_back(teste::holder(p, "porta-3000", {3, 7, 3, 1003}, ms(agora - 120), "npm run dev"));
    tickets_.push_back(teste::ticket(p, "db", {4, 7, 5, 1004}, "make"));
    // Task 5 queued with 4 and this one with 5, so task 3 is second for db. The tab in the command
    // must come out as a space, keeping the entry on one line.
    tickets_.push_back(teste::ticket(p, "db", {5, 7, 3, 1005}, "make\tcheck"));
    std::filesystem::create_directories(pasta_fila(pasta_recursos(p), "vazio"));
  }
  void TearDown() override {
    set_global_language(false);
    tzset();
  }

  // Members are destroyed in reverse order, so the tickets and holders go before the temporary
  // folder that contains their files.
  test::EnvGuard env_;
  test::TempDir projeto_;
  std::vector<teste::Holder> held_;
  std::vector<teste::Held> tickets_;
};

TEST_F(BoardScene, BoardTextInBothLanguages) {
  EXPECT_EQ(
      texto_do_quadro(projeto_.path(), 7, 3, agora, {}),
      "O Morvik parece fechado: os estados abaixo podem estar desatualizados.\n"
      "Quadro da missão #7 (atualizado há 2 min)\n"
      "#3 Build · trabalhando há 5 min · na fila de db (2ª) · usando porta-3000 há 2 min   ← você\n"
      "   \"compilando\"\n"
      "#4 Testes · na fila · esperando o recurso banco · na fila de banco (1ª) · em uso por missão #4, tarefa #2\n"
      "Avisos do autor:\n"
      "- 22:14 Não mexam no schema\n"
      "- --:-- longe");
  set_global_language(true);
  EXPECT_EQ(
      texto_do_quadro(projeto_.path(), 7, std::nullopt, agora, {}),
      "Morvik seems to be closed: the states below may be out of date.\n"
      "Mission #7 board (updated 2 min ago)\n"
      "#3 Build · working for 5 min · in the queue for db (2nd) · using porta-3000 for 2 min\n"
      "   \"compilando\"\n"
      "#4 Testes · queued · waiting for resource banco · in the queue for banco (1st) · in use by mission #4, task #2\n"
      "Author notices:\n"
      "- 22:14 Não mexam no schema\n"
      "- --:-- longe");
}

// Declared resources come in the order of the plan, not of the alphabet, and db follows because it
// has tickets but no declaration. The empty queue folder "vazio" must not appear at all.
TEST_F(BoardScene, ResourcesTextInBothLanguages) {
  const std::string advice_pt =
      "Para usar um recurso, peça a vez: morvik vez <recurso> -- <comando>. A espera pode ser longa. Não mate nem "
      "relance o comando, e rode em segundo plano se o seu terminal corta comandos demorados. O morvik vez executa "
      "um comando só, sem shell: comando composto (com &&, ;, | ou cd) vai inteiro entre aspas dentro de sh -c '...' "
      "(no Windows, powershell -Command \"...\"). Exemplo: morvik vez porta-3000 -- sh -c 'npm run build && npm "
      "test'.";
  EXPECT_EQ(texto_dos_recursos(projeto_.path(), 7, agora, {}),
            "Recursos da missão #7\n"
            "- porta-3000 (simultâneas: 1): servidor\n"
            "  em uso por tarefa #3 há 2 min: npm run dev\n"
            "- banco (simultâneas: 1): banco de testes\n"
            "  em uso por missão #4, tarefa #2 há 1 min: npm run migrate\n"
            "  fila: 1ª tarefa #4: npm test\n"
            "- db (fora do plano)\n"
            "  livre\n"
            "  fila: 1ª tarefa #5: make\n"
            "  fila: 2ª tarefa #3: make check\n" +
                advice_pt);
  set_global_language(true);
  const std::string advice_en =
      "To use a resource, ask for its turn: morvik vez <resource> -- <command>. The wait can be long. Do not kill or "
      "relaunch the command, and run it in the background if your terminal cuts off long commands. morvik vez runs "
      "a single command, with no shell: a compound command (with &&, ;, | or cd) goes whole, in quotes, inside sh -c "
      "'...' (on Windows, powershell -Command \"...\"). Example: morvik vez porta-3000 -- sh -c 'npm run build && "
      "npm test'.";
  EXPECT_EQ(texto_dos_recursos(projeto_.path(), 7, agora, {}),
            "Mission #7 resources\n"
            "- porta-3000 (simultaneous: 1): servidor\n"
            "  in use by task #3 for 2 min: npm run dev\n"
            "- banco (simultaneous: 1): banco de testes\n"
            "  in use by mission #4, task #2 for 1 min: npm run migrate\n"
            "  queue: 1st task #4: npm test\n"
            "- db (not in the plan)\n"
            "  free\n"
            "  queue: 1st task #5: make\n"
            "  queue: 2nd task #3: make check\n" +
                advice_en);
}

TEST(TextoDoQuadro, TellsMissingUnreadableAndEmptyBoards) {
  test::TempDir projeto;
  const auto& p = projeto.path();
  EXPECT_EQ(texto_do_quadro(p, 7, 3, 100, {}), "Esta missão ainda não tem quadro.");
  const std::string sem_recursos = texto_dos_recursos(p, 7, 100, {}).value();
  EXPECT_TRUE(sem_recursos.starts_with("Esta missão não declarou recursos.\nPara usar um recurso, peça a vez"));
  // One line feed means the heading is followed directly by the advice, and that the text does not
  // end in a line feed.
  EXPECT_EQ(std::count(sem_recursos.begin(), sem_recursos.end(), '\n'), 1);
  std::filesystem::create_directories(pasta_da_missao(p, 7));
  test::write_file(pasta_da_missao(p, 7) / "quadro.json", "{");
  EXPECT_EQ(texto_do_quadro(p, 7, 3, 100, {}),
            "O quadro desta missão está ilegível; o Morvik vai regravá-lo na próxima mudança.");
  // Old, but without tasks there is nothing stale to warn about.
  ASSERT_TRUE(gravar_quadro(p, Quadro{7, 0, {}, {}, {}}));
  // The board is 200 s old, which rounds down to 3 min.
  EXPECT_EQ(texto_do_quadro(p, 7, 3, 200, {}),
            "Quadro da missão #7 (atualizado há 3 min)\nNenhuma tarefa em execução.");
  // Exactly 120 s is not yet stale.
  ASSERT_TRUE(gravar_quadro(p, Quadro{7, 80, {}, {{1, "T", "em_revisao", 80, std::nullopt}}, {}}));
  // The age is 200 - 80 = 120 s, so the warning must stay away. The state "em_revisao" is expected
  // exactly as stored, unlike "na_fila", which is shown as "na fila".
  EXPECT_EQ(texto_do_quadro(p, 7, 3, 200, {}), "Quadro da missão #7 (atualizado há 2 min)\n#1 T · em_revisao há 2 min");
}

}  // namespace
}  // namespace morvik::coordenacao
