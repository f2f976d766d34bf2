/*
 * Drives the usage commands through the frame as the page would, with JSON in and "ok" or "erro"
 * text out, and then checks what reached the store. Direct calls to the functions cover what JSON
 * cannot carry and a state whose usage database does not open. The fixture builds a fresh state
 * over a temporary folder for each test, so the rows and logs of one test do not show in another.
 */
#include "desktop/comandos/uso.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "desktop/comandos/test_frame.hpp"
#include "desktop/estado/test_app_state.hpp"
#include "tests/support/language.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::comandos {
namespace {

// The frame and the tests share one AppState: commands reach it through the app's managed state,
// and the tests read the store behind it directly.
struct UsoCommands : ::testing::Test {
  morvik::test::TempDir data;
  test::TestFrame frame;
  std::shared_ptr<estado::AppState> st = estado::test::make_app_state(data);

  UsoCommands() {
    // The commands ask for their AppState when they are called, so it has to be managed before the
    // first call.
    frame.app.managed().manage(st);
    registrar_comandos_de_uso(frame.comandos);
  }
  // The arguments go in as raw JSON text, which lets a test send numbers and array forms exactly
  // as written.
  std::string call(std::string_view cmd, std::string_view args = "{}") {
    return frame.call(fmt::format(R"({{"cmd":"{}","args":{}}})", cmd, args));
  }
  std::string stored(std::string_view key) { return st->store.lock()->get_app_state(key)->value_or("none"); }
  // Writes one log file of assistant records with 1000 input and 10 output tokens each. The ids
  // join the file name and the index, as in "a-0" and "b-0", so no two records of different files
  // share one.
  void claude_log(const std::string& name, int records) {
    std::string lines;
    for (int i = 0; i < records; ++i) {
      lines += fmt::format(
          R"({{"type":"assistant","cwd":"/w/p","timestamp":"2025-01-01T00:00:0{}Z","message":{{"id":"{}-{}",)"
          R"("model":"claude-sonnet-4","usage":{{"input_tokens":1000,"output_tokens":10}}}}}})"
          "\n",
          i % 10, name, i);
    }
    morvik::test::write_file(data / "claude" / "projects" / "p" / (name + ".jsonl"), lines);
  }
};

// Refused values must leave the stored rate alone, which is why the key is read back after the
// good value and again after the bad ones.
TEST_F(UsoCommands, ExchangeRateMustBeAFinitePositiveNumber) {
  const struct {
    const char* v;
    const char* answer;
  } cases[] = {
      {"0", "erro cotação inválida"},
      {"-0.0", "erro cotação inválida"},
      {"-5.1", "erro cotação inválida"},
      {"5.25", "ok null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(call("uso_cotacao_salvar", fmt::format(R"({{"v":{}}})", c.v)), c.answer);
  }
  EXPECT_EQ(stored("cotacao_usd_brl"), "5.25");
  // JSON has no literal for infinity or NaN, so these two go straight to the function.
  for (double v : {std::numeric_limits<double>::infinity(), std::nan("")}) {
    EXPECT_EQ(uso_cotacao_salvar(*st, v).error().texto, "cotação inválida");
  }
  EXPECT_EQ(stored("cotacao_usd_brl"), "5.25");

  // The smallest positive number is stored in plain decimals whatever the
  // process's locale says about decimal commas.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  // A locale with decimal commas has to be in force during the call; without it the check would
  // prove nothing.
  ASSERT_NE(std::setlocale(LC_ALL, "pt_BR.UTF-8"), nullptr) << "scripts/install-deps generates pt_BR.UTF-8";
  const auto answer = call("uso_cotacao_salvar", R"({"v":5e-324})");
  // Restored before the checks, from a copy, because a later setlocale call may overwrite the text
  // an earlier one returned.
  std::setlocale(LC_ALL, before.c_str());
  EXPECT_EQ(answer, "ok null");
  // 5e-324 has its 5 in the 324th decimal place, hence 323 zeros before it.
  EXPECT_EQ(stored("cotacao_usd_brl"), "0." + std::string(323, '0') + "5");
  EXPECT_EQ(*st->store.lock()->get_cotacao_usd_brl(), 5e-324);
}

// Each refused row breaks a rule just past its edge, as 0.99 and 100.01 do for the limit, while
// the edges 1 and 100 are accepted. The row with billing in capitals leaves the fee out and still
// gets as far as the billing check.
TEST_F(UsoCommands, BillingIsCheckedInOrderAndSavedOnlyWhenWhole) {
  const struct {
    const char* name;
    const char* cfg;
    const char* answer;
  } cases[] = {
      {"limit below 1", R"({"provedor":"x","cobranca":"api","mensalidade":null,"limite_maestro":0.99})",
       "erro limite do maestro deve ficar entre 1 e 100"},
      {"limit above 100", R"({"provedor":"x","cobranca":"api","mensalidade":null,"limite_maestro":100.01})",
       "erro limite do maestro deve ficar entre 1 e 100"},
      {"three errors report the limit", R"({"provedor":"x","cobranca":"API","mensalidade":-1,"limite_maestro":150})",
       "erro limite do maestro deve ficar entre 1 e 100"},
      {"negative fee", R"({"provedor":"x","cobranca":"api","mensalidade":-0.01,"limite_maestro":50})",
       "erro mensalidade inválida"},
      {"billing in capitals", R"({"provedor":"x","cobranca":"Assinatura","limite_maestro":50})",
       "erro cobrança deve ser assinatura ou api"},
      {"limit 1, fee 0", R"({"provedor":"b","cobranca":"assinatura","mensalidade":0,"limite_maestro":1})", "ok null"},
      {"limit 100, no fee, array form", R"(["a","api",null,100])", "ok null"},
      {"array missing the limit", R"(["a","api",null])",
       "erro invalid args `cfg` for command `uso_config_salvar`: invalid length 3, expected struct UsoConfig with 4 "
       "elements"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(call("uso_config_salvar", fmt::format(R"({{"cfg":{}}})", c.cfg)), c.answer);
  }
  // Provider b was saved before a, yet a is listed first. The row for claude was not saved here;
  // the store already had it.
  const auto listed = call("uso_config");
  EXPECT_TRUE(listed.starts_with(R"(ok [{"provedor":"a","cobranca":"api","mensalidade":null,"limite_maestro":100.0},)"
                                 R"({"provedor":"b","cobranca":"assinatura","mensalidade":0.0,"limite_maestro":1.0},)"
                                 R"({"provedor":"claude",)"))
      << listed;
  // The refused rows all name provider x, so finding it would mean that one of them was written.
  EXPECT_EQ(listed.find(R"("provedor":"x")"), std::string::npos) << listed;

  // The refusal is worded when the call is made, so switching the language changes the text of the
  // same check.
  morvik::test::LanguageGuard english(true);
  EXPECT_EQ(call("uso_config_salvar", R"({"cfg":["x","API",null,50]})"), "erro billing must be subscription or api");
}

TEST_F(UsoCommands, PricesAreUpsertedAsSent) {
  const std::string seeded = call("uso_precos");
  ASSERT_TRUE(seeded.starts_with("ok [{")) << seeded;
  EXPECT_EQ(call("uso_preco_salvar", R"({"preco":{"modelo":"m","entrada":1,"saida":2,"cache_lido":0.1,)"
                                     R"("cache_escrito":1.25,"atualizado_em":10}})"),
            "ok null");
  // The same model again, now as an array in field order: its numbers must replace the first ones.
  EXPECT_EQ(call("uso_preco_salvar", R"({"preco":["m",3,4,0.3,3.75,20]})"), "ok null");
  // Cutting the closing bracket off the first list and adding one row gives the whole expected
  // answer, so a duplicate of m or a changed earlier row would fail it.
  EXPECT_EQ(
      call("uso_precos"),
      seeded.substr(0, seeded.size() - 1) +
          R"(,{"modelo":"m","entrada":3.0,"saida":4.0,"cache_lido":0.3,"cache_escrito":3.75,"atualizado_em":20}])");
  EXPECT_EQ(call("uso_preco_salvar", R"({"preco":["m",3,4,0.3,3.75]})"),
            "erro invalid args `preco` for command `uso_preco_salvar`: invalid length 5, expected struct Preco with 6 "
            "elements");
}

TEST_F(UsoCommands, OverlappingIngestionsBothAnswerAndTheReportSeesTheirRecords) {
  claude_log("a", 400);
  claude_log("b", 400);
  // Both calls are sent before any reply is awaited, so the second can arrive while the first pass
  // runs.
  frame.windows.send("main", R"({"cmd":"uso_ingerir","args":{}})");
  frame.windows.send("main", R"({"cmd":"uso_ingerir","args":{}})");
  ASSERT_TRUE(morvik::test::wait_until([&] {
    frame.windows.drain();
    return frame.windows.replies.size() == 2;
  }));
  std::vector<std::string> answers;
  for (const auto& r : frame.windows.replies) answers.push_back((r.ok ? "ok " : "erro ") + r.text);
  // Either call may answer first; sorting puts the answer with 0 new records ahead of the one with
  // 800.
  std::sort(answers.begin(), answers.end());
  EXPECT_EQ(answers, (std::vector<std::string>{R"(ok {"novos":0,"arquivos":2,"erros":[]})",
                                               R"(ok {"novos":800,"arquivos":2,"erros":[]})"}));

  // 800 records of 1000 and 10 tokens add up to 800000 and 8000; a record counted twice would
  // raise both sums.
  const auto report = call("uso_relatorio", R"({"filtro":{"de":0,"ate":9999999999999,"agrupar":"modelo"}})");
  EXPECT_NE(report.find(R"("rotulo":"claude-sonnet-4")"), std::string::npos) << report;
  EXPECT_NE(report.find(R"("tokens":{"entrada":800000,"saida":8000,"cache_lido":0,"cache_escrito":0})"),
            std::string::npos)
      << report;
  EXPECT_EQ(call("uso_relatorio", R"({"filtro":{"de":0,"ate":1,"agrupar":"semana"}})"),
            "erro invalid args `filtro` for command `uso_relatorio`: unknown variant `semana`, expected one of "
            "`projeto`, `missao`, `tarefa`, `modelo`, `dia`");
}

// A failed open must not be remembered: the same state fails twice while the folder is in the way
// and succeeds once it is gone.
TEST_F(UsoCommands, AReportOnADatabaseThatDoesNotOpenFailsEachTime) {
  estado::AppStateParts parts;
  // A folder where the database file should be: it cannot be opened.
  std::filesystem::create_directories(data / "banco-de-uso");
  parts.usage_db = data / "banco-de-uso";
  auto store = store::open_store(data / "outro.db");
  ASSERT_TRUE(store);
  auto sem_banco = std::make_shared<estado::AppState>(std::move(*store), std::move(parts));
  usage::Filtro filtro;
  filtro.ate = 1;
  filtro.agrupar = usage::Agrupar::dia;
  const auto first = uso_relatorio(*sem_banco, filtro);
  ASSERT_FALSE(first);
  EXPECT_FALSE(first.error().texto.empty());
  EXPECT_FALSE(uso_relatorio(*sem_banco, filtro));
  std::filesystem::remove(data / "banco-de-uso");
  EXPECT_TRUE(uso_relatorio(*sem_banco, filtro));
}

}  // namespace
}  // namespace morvik::comandos
