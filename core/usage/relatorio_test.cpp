#include "core/usage/relatorio.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "core/base/idioma.hpp"
#include "core/usage/rfc3339.hpp"
#include "core/usage/zona.hpp"
#include "tests/support/env.hpp"

namespace morvik::usage {
namespace {

using store::UsoTokenRow;

std::int64_t at(const char* rfc3339) { return ms_de_rfc3339(rfc3339); }

class Relatorio : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("TZ", "Etc/UTC");
    auto opened = store::open_store_in_memory();
    ASSERT_TRUE(opened) << opened.error().texto;
    store_.emplace(std::move(*opened));
    sql("DELETE FROM preco_modelo");
  }

  void sql(const char* text) { ASSERT_EQ(sqlite3_exec(store_->connection(), text, nullptr, nullptr, nullptr), SQLITE_OK); }

  void record(const std::string& chave, const std::string& provedor, const std::string& cwd, std::int64_t quando,
              std::int64_t entrada, const std::string& modelo = "m", std::optional<double> custo = std::nullopt,
              std::int64_t cache_lido = 0) {
    const UsoTokenRow row{chave, provedor, provedor, modelo, cwd, quando, entrada, 0, cache_lido, 0, custo};
    ASSERT_TRUE(store_->ingest_uso_tokens({row}, {}));
  }

  std::int64_t project(const char* path) { return store_->upsert_project(path).value().id; }

  void billing(const char* provedor, const char* cobranca, std::optional<double> mensalidade) {
    ASSERT_TRUE(store_->save_uso_config({provedor, cobranca, mensalidade, 90}));
  }

  RelatorioUso report(Agrupar agrupar, std::int64_t de = INT64_MIN, std::int64_t ate = INT64_MAX) {
    Filtro f;
    f.de = de;
    f.ate = ate;
    f.agrupar = agrupar;
    return report(f);
  }
  RelatorioUso report(const Filtro& f) {
    auto r = usage_report(*store_, f);
    EXPECT_TRUE(r) << r.error().texto;
    return r.value_or(RelatorioUso{});
  }

  static std::vector<std::string> keys_and_labels(const RelatorioUso& r) {
    std::vector<std::string> out;
    for (const LinhaUso& l : r.linhas) out.push_back(l.chave + "=" + l.rotulo + "=" + std::to_string(l.tokens.entrada));
    return out;
  }

  test::EnvGuard env_;
  std::optional<store::Store> store_;
};

TEST_F(Relatorio, PlacesRecordsInTheirProjectMissionAndTask) {
  const std::int64_t p = project("/w/p");
  const std::int64_t m = store_->insert_mission(p, std::string(58, 'a') + "çãé!", "claude").value();
  store::TaskRow task;
  task.mission_id = m;
  task.id = 2;
  task.titulo = "Login";
  task.estado = "trabalhando";
  task.worktree = "/w/p/.morvik/worktrees/" + std::to_string(m) + "/2";
  ASSERT_TRUE(store_->replace_mission_tasks(m, {task}));
  record("t", "claude", *task.worktree + "/src", 1, 1);
  record("p", "claude", "/w/p/", 2, 10);
  record("o", "claude", "/elsewhere", 3, 100);
  const std::string mid = std::to_string(m);

  EXPECT_EQ(keys_and_labels(report(Agrupar::projeto)),
            (std::vector<std::string>{std::to_string(p) + "=p=11", "fora=fora do Morvik=100"}));
  EXPECT_EQ(keys_and_labels(report(Agrupar::missao)),
            (std::vector<std::string>{mid + "=#" + mid + " " + std::string(58, 'a') + "çã=1", "fora=fora do Morvik=110"}));
  set_global_language(true);
  EXPECT_EQ(keys_and_labels(report(Agrupar::tarefa)),
            (std::vector<std::string>{mid + "/2=#" + mid + "/2 Login=1", "fora=outside Morvik=110"}));
  set_global_language(false);
  EXPECT_EQ(keys_and_labels(report(Agrupar::modelo)), (std::vector<std::string>{"m=m=111"}));

  Filtro by_mission{INT64_MIN, INT64_MAX, Agrupar::projeto, std::nullopt, m, std::nullopt};
  EXPECT_EQ(keys_and_labels(report(by_mission)), (std::vector<std::string>{std::to_string(p) + "=p=1"}));
  Filtro by_project{INT64_MIN, INT64_MAX, Agrupar::missao, std::nullopt, std::nullopt, p};
  EXPECT_EQ(keys_and_labels(report(by_project)),
            (std::vector<std::string>{mid + "=#" + mid + " " + std::string(58, 'a') + "çã=1", "fora=fora do Morvik=10"}));
}

TEST_F(Relatorio, KeysSortAsTextWithOutsideLast) {
  std::int64_t nine = 0, ten = 0;
  for (int i = 1; i <= 10; ++i) {
    const std::int64_t id = project(("/w/" + std::to_string(i)).c_str());
    if (i == 9) nine = id;
    if (i == 10) ten = id;
  }
  ASSERT_EQ(ten, 10);
  record("a", "claude", "/w/9", 1, 9);
  record("b", "claude", "/w/10/x", 1, 10);
  record("c", "claude", "/x", 1, 1);
  const RelatorioUso r = report(Agrupar::projeto);
  EXPECT_EQ(keys_and_labels(r), (std::vector<std::string>{"10=10=10", "9=9=9", "fora=fora do Morvik=1"}));
  EXPECT_EQ(nine, 9);
  EXPECT_EQ(r.total.chave, "total");
  EXPECT_EQ(r.total.rotulo, "Total");
  EXPECT_EQ(r.total.tokens.entrada, 20);
}

TEST_F(Relatorio, PricesByTheLongestModelPrefix) {
  ASSERT_TRUE(store_->save_preco({"a", 1, 0, 0, 0, 0}));
  ASSERT_TRUE(store_->save_preco({"ab", 2, 0, 0, 0, 0}));
  ASSERT_TRUE(store_->save_preco({"abcd", 3, 0, 0, 0, 0}));
  record("1", "claude", "", 1, 1'000'000, "abc");
  record("2", "claude", "", 1, 1'000'000, "b");
  record("3", "claude", "", 1, 1'000'000, "ab");
  const RelatorioUso r = report(Agrupar::modelo);
  ASSERT_EQ(r.linhas.size(), 3u);
  EXPECT_EQ(r.linhas[0].chave, "ab");
  EXPECT_DOUBLE_EQ(r.linhas[0].equivalente_usd, 2.0);
  EXPECT_EQ(r.linhas[1].chave, "abc");
  EXPECT_DOUBLE_EQ(r.linhas[1].equivalente_usd, 2.0);
  EXPECT_FALSE(r.linhas[1].sem_preco);
  EXPECT_EQ(r.linhas[2].chave, "b");
  EXPECT_TRUE(r.linhas[2].sem_preco);
  EXPECT_TRUE(r.total.sem_preco);
  EXPECT_DOUBLE_EQ(r.total.equivalente_usd, 4.0);

  const store::Preco* none = preco_do_modelo({}, "abc");
  EXPECT_EQ(none, nullptr);
}

TEST_F(Relatorio, ReportedCostsCountOnlyForPayPerUseProviders) {
  billing("claude", "assinatura", std::nullopt);
  billing("opencode", "api", std::nullopt);
  record("1", "opencode", "", 1, 1, "m", 0.25);
  record("2", "claude", "", 1, 1, "m", 0.5);
  record("3", "nobody", "", 1, 1, "m", 1.0);
  EXPECT_DOUBLE_EQ(report(Agrupar::modelo).total.exato_usd, 0.25);
}

TEST_F(Relatorio, SharesTheSubscriptionByEachMonthsWeightedTokens) {
  project("/w/p");
  billing("claude", "assinatura", 20.0);
  // January weighs 1000: 250 in the project inside the period (cache reads a tenth), 750 outside it.
  record("in", "claude", "/w/p", at("2025-01-10T00:00:00Z"), 150, "m", std::nullopt, 1000);
  record("out", "claude", "/x", at("2025-01-20T00:00:00Z"), 750);
  record("other provider", "codex", "/w/p", at("2025-01-10T00:00:00Z"), 5000);
  // February weighs 400, all in the project.
  record("feb", "claude", "/w/p", at("2025-02-10T00:00:00Z"), 400);

  Filtro january{at("2025-01-01T00:00:00Z"), at("2025-01-15T00:00:00Z"), Agrupar::projeto, "claude", std::nullopt,
                 std::nullopt};
  RelatorioUso r = report(january);
  ASSERT_EQ(r.linhas.size(), 1u);
  EXPECT_DOUBLE_EQ(r.linhas[0].rateio_usd, 5.0);

  Filtro both = january;
  both.ate = at("2025-02-28T00:00:00Z");
  r = report(both);
  ASSERT_EQ(r.linhas.size(), 2u);
  EXPECT_DOUBLE_EQ(r.linhas[0].rateio_usd, 5.0 + 20.0);
  EXPECT_DOUBLE_EQ(r.linhas[1].rateio_usd, 15.0);

  for (const auto& [cobranca, mensalidade] :
       std::vector<std::pair<const char*, std::optional<double>>>{{"assinatura", std::nullopt}, {"api", 20.0}}) {
    billing("claude", cobranca, mensalidade);
    EXPECT_DOUBLE_EQ(report(january).total.rateio_usd, 0.0);
  }
}

TEST_F(Relatorio, FiltersAndPeriodBounds) {
  record("1", "claude", "", 100, 1);
  record("2", "claude", "", 200, 2);
  record("3", "claude", "", 201, 4);
  EXPECT_EQ(report(Agrupar::modelo, 100, 200).total.tokens.entrada, 3);

  sql("INSERT OR REPLACE INTO app_state (key, value) VALUES ('cotacao_usd_brl', '5.5')");
  Filtro none{0, 1000, Agrupar::modelo, "nobody", std::nullopt, std::nullopt};
  const RelatorioUso empty = report(none);
  EXPECT_TRUE(empty.linhas.empty());
  EXPECT_EQ(json::to_text(empty),
            R"({"linhas":[],"total":{"rotulo":"Total","chave":"total","tokens":{"entrada":0,"saida":0,"cache_lido":0,)"
            R"("cache_escrito":0},"equivalente_usd":0.0,"exato_usd":0.0,"rateio_usd":0.0,"sem_preco":false},)"
            R"("cotacao":5.5})");
}

TEST_F(Relatorio, DaysAndMonthsAreLocal) {
  env_.set("TZ", "America/Sao_Paulo");
  record("late", "claude", "", at("2025-03-10T23:30:00-03:00"), 1);
  record("next", "claude", "", at("2025-03-11T00:30:00-03:00"), 2);
  EXPECT_EQ(keys_and_labels(report(Agrupar::dia)),
            (std::vector<std::string>{"2025-03-10=2025-03-10=1", "2025-03-11=2025-03-11=2"}));

  // Berlin moves its clocks on 30 March: the month still ends at local midnight.
  env_.set("TZ", "Europe/Berlin");
  sql("DELETE FROM uso_token");
  billing("claude", "assinatura", 10.0);
  const std::int64_t p = project("/w/p");
  record("march", "claude", "/w/p", at("2025-03-31T23:30:00+02:00"), 100);
  record("april", "claude", "/x", at("2025-04-01T00:30:00+02:00"), 300);
  Filtro march{at("2025-03-01T00:00:00+01:00"), at("2025-03-31T23:59:59.999+02:00"), Agrupar::projeto, std::nullopt,
               std::nullopt, p};
  const RelatorioUso r = report(march);
  ASSERT_EQ(r.linhas.size(), 1u);
  EXPECT_DOUBLE_EQ(r.linhas[0].rateio_usd, 10.0);  // April's record is not March's, though both are in UTC March
}

TEST(ZonaLocal, MonthStartsAtTheFirstLocalTimeThatExists) {
  struct Case {
    const char* zone;
    date::year_month month;
    const char* start;
  };
  using namespace date::literals;
  const Case cases[] = {
      {"Europe/Berlin", 2025_y / date::March, "2025-02-28T23:00:00Z"},
      {"Europe/Berlin", 2025_y / date::April, "2025-03-31T22:00:00Z"},
      {"America/Asuncion", 2017_y / date::October, "2017-10-01T04:00:00Z"},  // midnight did not exist
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    EXPECT_EQ(inicio_do_mes(date::locate_zone(c.zone), c.month, 0), ms_de_rfc3339(c.start));
  }
}

// One calculator asked about many instants, forwards and backwards across
// clock changes and far outside the tz data, answers as a fresh lookup would.
TEST(ZonaLocal, LocalDaysOfManyInstantsMatchOneLookupEach) {
  const std::int64_t agora = ms_de_rfc3339("2025-06-01T12:00:00Z");
  for (const char* zone : {"Europe/Berlin", "America/Sao_Paulo", "Asia/Kolkata", "Australia/Lord_Howe"}) {
    SCOPED_TRACE(zone);
    const date::time_zone* zona = date::locate_zone(zone);
    std::vector<std::int64_t> instants = {-(1LL << 60), -1, 0, 1LL << 60, agora};
    for (const char* around : {"2025-03-30T01:00:00Z", "2025-10-26T01:00:00Z", "2025-04-06T00:00:00Z"}) {
      for (int step = -200; step <= 200; ++step) instants.push_back(ms_de_rfc3339(around) + step * 17 * 60'000LL);
    }
    DiasLocais forwards(zona, agora);
    DiasLocais backwards(zona, agora);
    for (std::size_t i = 0; i < instants.size(); ++i) {
      const std::int64_t later = instants[instants.size() - 1 - i];
      EXPECT_EQ(forwards.dia(instants[i]), date::sys_days{data_local(zona, instants[i], agora)}) << instants[i];
      EXPECT_EQ(backwards.dia(later), date::sys_days{data_local(zona, later, agora)}) << later;
    }
  }
}

}  // namespace
}  // namespace morvik::usage
