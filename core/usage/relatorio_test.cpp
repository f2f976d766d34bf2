/*
 * Checks the usage report and the local-time helpers behind it against an in-memory store. Tests
 * save records, prices and billing through the fixture, then compare the report with figures
 * worked out by hand. One larger test instead rebuilds the whole report from the individual
 * records and compares every line. The time zone comes from the TZ variable, which must be set
 * before a report is asked for; the last two tests name their zones directly.
 */
#include "core/usage/relatorio.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <tuple>

#include "core/base/idioma.hpp"
#include "core/usage/rfc3339.hpp"
#include "core/usage/zona.hpp"
#include "tests/support/env.hpp"

namespace morvik::usage {
namespace {

using store::UsoTokenRow;

// Lets instants be written as readable text, with the offset that matters for the local day.
std::int64_t at(const char* rfc3339) { return ms_de_rfc3339(rfc3339); }

class Relatorio : public ::testing::Test {
 protected:
  void SetUp() override {
    // With UTC as the starting zone, results do not depend on the machine; tests about local time
    // set TZ again.
    env_.set("TZ", "Etc/UTC");
    auto opened = store::open_store_in_memory();
    ASSERT_TRUE(opened) << opened.error().texto;
    store_.emplace(std::move(*opened));
    // Leaves only the prices a test saves itself, so a model without one is really unpriced.
    sql("DELETE FROM preco_modelo");
  }

  void sql(const char* text) {
    ASSERT_EQ(sqlite3_exec(store_->connection(), text, nullptr, nullptr, nullptr), SQLITE_OK);
  }

  // Output and cache writes are fixed at 0, so a record weighs entrada + 0.1 * cache_lido in its
  // subscription.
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

  // The default bounds span every possible instant, so a test that gives none sees all its
  // records.
  RelatorioUso report(Agrupar agrupar, std::int64_t de = INT64_MIN, std::int64_t ate = INT64_MAX) {
    Filtro f;
    f.de = de;
    f.ate = ate;
    f.agrupar = agrupar;
    return report(f);
  }
  RelatorioUso report(const Filtro& f) {
    auto r = usage_report(*store_, f);
    // A failed report is noted here and replaced by an empty one, so the test carries on to its
    // own comparisons instead of stopping on a missing value.
    EXPECT_TRUE(r) << r.error().texto;
    return r.value_or(RelatorioUso{});
  }

  // Flattens each line to "key=label=input tokens", so one comparison covers grouping, wording,
  // order and sums.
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
  // The request has 62 code points: 58 plain letters and 4 more. The label keeps 60, so it ends in
  // "çã", and those two letters take more than one byte each.
  const std::int64_t m = store_->insert_mission(p, std::string(58, 'a') + "çãé!", "claude").value();
  store::TaskRow task;
  task.mission_id = m;
  task.id = 2;
  task.titulo = "Login";
  task.estado = "trabalhando";
  task.worktree = "/w/p/.morvik/worktrees/" + std::to_string(m) + "/2";
  ASSERT_TRUE(store_->replace_mission_tasks(m, {task}));
  // The amounts 1, 10 and 100 show in each sum which records went into it: 11 is the task's record
  // plus the project's, 110 is everything outside the mission.
  record("t", "claude", *task.worktree + "/src", 1, 1);
  record("p", "claude", "/w/p/", 2, 10);
  record("o", "claude", "/elsewhere", 3, 100);
  const std::string mid = std::to_string(m);

  EXPECT_EQ(keys_and_labels(report(Agrupar::projeto)),
            (std::vector<std::string>{std::to_string(p) + "=p=11", "fora=fora do Morvik=100"}));
  EXPECT_EQ(
      keys_and_labels(report(Agrupar::missao)),
      (std::vector<std::string>{mid + "=#" + mid + " " + std::string(58, 'a') + "çã=1", "fora=fora do Morvik=110"}));
  // The language is global to the process, so it is set back below before the remaining labels are
  // compared.
  set_global_language(true);
  EXPECT_EQ(keys_and_labels(report(Agrupar::tarefa)),
            (std::vector<std::string>{mid + "/2=#" + mid + "/2 Login=1", "fora=outside Morvik=110"}));
  set_global_language(false);
  EXPECT_EQ(keys_and_labels(report(Agrupar::modelo)), (std::vector<std::string>{"m=m=111"}));

  Filtro by_mission{INT64_MIN, INT64_MAX, Agrupar::projeto, std::nullopt, m, std::nullopt};
  EXPECT_EQ(keys_and_labels(report(by_mission)), (std::vector<std::string>{std::to_string(p) + "=p=1"}));
  // The record in /elsewhere is filtered out here, so "fora" now means inside the project but in
  // no mission: 10 rather than 110.
  Filtro by_project{INT64_MIN, INT64_MAX, Agrupar::missao, std::nullopt, std::nullopt, p};
  EXPECT_EQ(
      keys_and_labels(report(by_project)),
      (std::vector<std::string>{mid + "=#" + mid + " " + std::string(58, 'a') + "çã=1", "fora=fora do Morvik=10"}));
}

TEST_F(Relatorio, KeysSortAsTextWithOutsideLast) {
  std::int64_t nine = 0, ten = 0;
  for (int i = 1; i <= 10; ++i) {
    const std::int64_t id = project(("/w/" + std::to_string(i)).c_str());
    if (i == 9) nine = id;
    if (i == 10) ten = id;
  }
  // The ids must really be 9 and 10, since the test rests on "10" sorting before "9" as text
  // although it is the larger number.
  ASSERT_EQ(ten, 10);
  record("a", "claude", "/w/9", 1, 9);
  // A folder below /w/10 must go to project 10 and not to /w/1, whose path is merely a textual
  // prefix of it.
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
  // Prices are per million tokens, so a million input tokens cost exactly the price. The model abc
  // falls back to ab, since abcd is not a prefix of it, and b finds nothing. The total is
  // therefore 2 + 2 = 4 and is still flagged as unpriced.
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

TEST_F(Relatorio, OnlyRecordsWithTokensNeedAPrice) {
  ASSERT_TRUE(store_->save_preco({"a", 2, 0, 0, 0, 0}));
  const std::int64_t p = project("/w/p");
  const std::int64_t q = project("/w/q");
  record("1", "claude", "/w/p", 1, 10'000, "a");
  // This model has no price, but the record has no tokens either, so it must not flag its project.
  // The project's value stays 10,000 * 2 / 1e6 = 0.02.
  record("2", "claude", "/w/p", 2, 0, "<synthetic>");
  record("3", "claude", "/w/q", 3, 10'000, "a");
  record("4", "claude", "/w/q", 4, 0, "b", std::nullopt, 1);
  const RelatorioUso r = report(Agrupar::projeto);
  ASSERT_EQ(r.linhas.size(), 2u);
  EXPECT_EQ(r.linhas[0].chave, std::to_string(p));
  EXPECT_FALSE(r.linhas[0].sem_preco);
  EXPECT_DOUBLE_EQ(r.linhas[0].equivalente_usd, 0.02);
  // A cache read alone still needs a price.
  EXPECT_EQ(r.linhas[1].chave, std::to_string(q));
  EXPECT_TRUE(r.linhas[1].sem_preco);
  EXPECT_TRUE(r.total.sem_preco);
}

TEST_F(Relatorio, ReportedCostsCountOnlyForPayPerUseProviders) {
  billing("claude", "assinatura", std::nullopt);
  billing("opencode", "api", std::nullopt);
  // Only opencode is billed as "api", so only its 0.25 counts. The 0.5 belongs to a subscription
  // and the 1.0 to a provider with no billing saved.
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
  // Another provider's tokens in the same month must not enlarge the total that claude's fee is
  // divided by.
  record("other provider", "codex", "/w/p", at("2025-01-10T00:00:00Z"), 5000);
  // February weighs 400, all in the project.
  record("feb", "claude", "/w/p", at("2025-02-10T00:00:00Z"), 400);

  // The period ends on 15 January, so the record of the 20th gets no line of its own but still
  // counts in the month's 1000. The share is 20 * 250 / 1000 = 5.
  Filtro january{
      at("2025-01-01T00:00:00Z"), at("2025-01-15T00:00:00Z"), Agrupar::projeto, "claude", std::nullopt, std::nullopt};
  RelatorioUso r = report(january);
  ASSERT_EQ(r.linhas.size(), 1u);
  EXPECT_DOUBLE_EQ(r.linhas[0].rateio_usd, 5.0);

  Filtro both = january;
  both.ate = at("2025-02-28T00:00:00Z");
  r = report(both);
  ASSERT_EQ(r.linhas.size(), 2u);
  // Each month is shared on its own: the project gets 5 for January and all 20 for February. The
  // outside record gets 20 * 750 / 1000 = 15, and the two lines add up to both fees.
  EXPECT_DOUBLE_EQ(r.linhas[0].rateio_usd, 5.0 + 20.0);
  EXPECT_DOUBLE_EQ(r.linhas[1].rateio_usd, 15.0);

  // A subscription without a fee has nothing to share, and a fee saved for a pay-per-use provider
  // is ignored.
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
  // Both bounds are inclusive: the records at 100 and 200 add up to 3, and the one at 201 is left
  // out.
  EXPECT_EQ(report(Agrupar::modelo, 100, 200).total.tokens.entrada, 3);

  sql("INSERT OR REPLACE INTO app_state (key, value) VALUES ('cotacao_usd_brl', '5.5')");
  // A provider without records still gives a complete report: no lines, a zero total with its
  // label and key, and the stored exchange rate.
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
  // In UTC both records fall on 11 March, at 02:30 and 03:30, so only the local zone puts them on
  // different days.
  record("late", "claude", "", at("2025-03-10T23:30:00-03:00"), 1);
  record("next", "claude", "", at("2025-03-11T00:30:00-03:00"), 2);
  EXPECT_EQ(keys_and_labels(report(Agrupar::dia)),
            (std::vector<std::string>{"2025-03-10=2025-03-10=1", "2025-03-11=2025-03-11=2"}));

  // Berlin moves its clocks on 30 March: the month still ends at local midnight.
  env_.set("TZ", "Europe/Berlin");
  sql("DELETE FROM uso_token");
  billing("claude", "assinatura", 10.0);
  const std::int64_t p = project("/w/p");
  // These two are 21:30 and 22:30 UTC on 31 March. Months counted in UTC would give the project 10
  // * 100 / 400 = 2.5; with local months March holds only the first record, which carries the
  // whole fee.
  record("march", "claude", "/w/p", at("2025-03-31T23:30:00+02:00"), 100);
  record("april", "claude", "/x", at("2025-04-01T00:30:00+02:00"), 300);
  Filtro march{at("2025-03-01T00:00:00+01:00"),
               at("2025-03-31T23:59:59.999+02:00"),
               Agrupar::projeto,
               std::nullopt,
               std::nullopt,
               p};
  const RelatorioUso r = report(march);
  ASSERT_EQ(r.linhas.size(), 1u);
  EXPECT_DOUBLE_EQ(r.linhas[0].rateio_usd, 10.0);  // April's record is not March's, though both are in UTC March
}

// The report, read from sums per quarter of an hour, against one built here
// record by record: every record dated in the local zone, priced on its own,
// each month's share from that month's records. Zones whose midnight falls
// inside a quarter of an hour (Monrovia kept -0:44:30 until 1972) and whose
// clocks move by half an hour, periods that start and end inside a quarter.
TEST_F(Relatorio, MatchesAReportBuiltRecordByRecord) {
  // One price name is a prefix of the other, so "claude-sonnet-4-5-x" must find the longer one,
  // while "sem-preco" matches neither.
  ASSERT_TRUE(store_->save_preco({"claude-sonnet-4", 3.0, 15.0, 0.3, 3.75, 0}));
  ASSERT_TRUE(store_->save_preco({"claude-sonnet-4-5", 2.0, 10.0, 0.2, 2.5, 0}));
  billing("claude", "assinatura", 20.0);
  billing("opencode", "api", std::nullopt);
  const char* models[] = {"claude-sonnet-4", "claude-sonnet-4-5-x", "sem-preco"};

  const struct {
    const char* zone;
    const char* start;
  } cases[] = {
      {"Africa/Monrovia", "1971-06-29T00:00:00Z"},     {"Asia/Kathmandu", "2025-03-30T00:00:00Z"},
      {"Australia/Lord_Howe", "2025-04-04T00:00:00Z"}, {"Europe/Berlin", "2025-03-29T00:00:00Z"},
      {"America/Sao_Paulo", "2025-02-27T00:00:00Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    env_.set("TZ", c.zone);
    sql("DELETE FROM uso_token");
    std::vector<UsoTokenRow> records;
    const std::int64_t start = at(c.start);
    for (int i = 0; i < 700; ++i) {
      const bool api = i % 3 == 0;
      // Steps of about 6.6 minutes spread 700 records over a little more than three days, at
      // shifting positions within the quarters. Every third record is pay-per-use and reports a
      // cost; the others belong to the subscription.
      records.push_back({"r" + std::to_string(i), "f", api ? "opencode" : "claude", models[i % 3],
                         i % 2 ? "/w/a" : "/w/b", start + i * 397'123LL, 100 + i, 7 * i, 1000 + i, i % 5,
                         api ? std::optional<double>(0.01 * i) : std::nullopt});
    }
    // Records either side of each local midnight.
    const date::time_zone* zona = zona_local();
    const auto first_day = date::floor<date::days>(
        zona->to_local(date::sys_time<std::chrono::milliseconds>{std::chrono::milliseconds(start)}));
    for (int day = 1; day <= 3; ++day) {
      const std::int64_t midnight =
          zona->to_sys(date::local_seconds{first_day + date::days{day}}, date::choose::earliest)
              .time_since_epoch()
              .count() *
          1000;
      // One millisecond either side of midnight already belongs to a different day, which a sum
      // over the whole quarter would hide.
      for (const std::int64_t offset : {-1500, -1, 0, 1, 1500}) {
        records.push_back({fmt::format("m{}{}", day, offset), "f", "claude", models[day % 3], "/w/a", midnight + offset,
                           day, 0, 0, 0, std::nullopt});
      }
    }
    ASSERT_TRUE(store_->ingest_uso_tokens(records, {}));
    const std::int64_t agora = system_clock().unix_millis();
    const auto precos = store_->list_precos().value();
    const auto configs = store_->list_uso_config().value();

    for (const Agrupar agrupar : {Agrupar::dia, Agrupar::modelo}) {
      for (const std::optional<std::string>& provedor :
           {std::optional<std::string>{}, std::optional<std::string>{"claude"}}) {
        // Neither bound falls on a quarter: the first lies 20 minutes 34.567 seconds after the
        // start. Quarters at both ends may therefore count only in part.
        Filtro filtro{start + 1'234'567, start + 699 * 397'123LL - 7'654'321, agrupar, provedor, std::nullopt,
                      std::nullopt};
        // An ordered map, so its keys come in the same order as the report's lines and both can be
        // walked side by side.
        std::map<std::string, LinhaUso> expected;
        std::map<std::tuple<std::string, int, unsigned, std::string>, double> weights;
        const auto month_of = [&](const UsoTokenRow& r) {
          const date::year_month_day dia = data_local(zona, r.quando, agora);
          return std::pair(static_cast<int>(dia.year()), static_cast<unsigned>(dia.month()));
        };
        for (const UsoTokenRow& r : records) {
          if (r.quando < filtro.de || r.quando > filtro.ate || (provedor && r.provedor != *provedor)) continue;
          const std::string chave = agrupar == Agrupar::modelo
                                        ? r.modelo
                                        : date::format("%F", date::sys_days{data_local(zona, r.quando, agora)});
          LinhaUso& g = expected[chave];
          g.chave = g.rotulo = chave;
          g.tokens.entrada += r.entrada;
          g.tokens.saida += r.saida;
          g.tokens.cache_lido += r.cache_lido;
          g.tokens.cache_escrito += r.cache_escrito;
          if (const store::Preco* p = preco_do_modelo(precos, r.modelo)) {
            // Prices are per million tokens. The report prices sums where this prices single
            // records, and the results must agree.
            g.equivalente_usd += (r.entrada * p->entrada + r.saida * p->saida + r.cache_lido * p->cache_lido +
                                  r.cache_escrito * p->cache_escrito) /
                                 1e6;
          } else if (r.entrada != 0 || r.saida != 0 || r.cache_lido != 0 || r.cache_escrito != 0) {
            g.sem_preco = true;
          }
          if (r.provedor == "opencode" && r.custo_informado) g.exato_usd += *r.custo_informado;
          const auto [year, month] = month_of(r);
          weights[{r.provedor, year, month, chave}] += r.entrada + r.saida + r.cache_escrito + 0.1 * r.cache_lido;
        }
        for (const auto& [key, weight] : weights) {
          const auto& [prov, year, month, chave] = key;
          // Only claude has a monthly fee here; opencode is billed per use and gets no share.
          if (prov != "claude") continue;
          double total = 0;
          // The total runs over all records of the month, including those outside the period,
          // since the fee covers the month and not the excerpt.
          for (const UsoTokenRow& r : records) {
            if (r.provedor == prov && month_of(r) == std::pair(year, month)) {
              total += r.entrada + r.saida + r.cache_escrito + 0.1 * r.cache_lido;
            }
          }
          expected[chave].rateio_usd += 20.0 * weight / total;
        }

        const RelatorioUso got = report(filtro);
        // This has to stop the test on a mismatch, because the loop below advances `want` once per
        // line and would run past the end.
        ASSERT_EQ(got.linhas.size(), expected.size());
        auto want = expected.begin();
        for (const LinhaUso& linha : got.linhas) {
          const LinhaUso& w = (want++)->second;
          SCOPED_TRACE(w.chave);
          EXPECT_EQ(linha.chave, w.chave);
          EXPECT_EQ(linha.rotulo, w.rotulo);
          EXPECT_EQ(linha.tokens, w.tokens);
          EXPECT_EQ(linha.sem_preco, w.sem_preco);
          // Sums taken in a different order differ in the last digits, so the tolerance is
          // relative. Where the expected amount is 0 it is 0 too, and the report must then give
          // exactly 0.
          EXPECT_NEAR(linha.equivalente_usd, w.equivalente_usd, 1e-9 * w.equivalente_usd);
          EXPECT_NEAR(linha.exato_usd, w.exato_usd, 1e-9 * w.exato_usd);
          EXPECT_NEAR(linha.rateio_usd, w.rateio_usd, 1e-9 * w.rateio_usd);
        }
      }
    }
  }
}

TEST(ZonaLocal, MonthStartsAtTheFirstLocalTimeThatExists) {
  struct Case {
    const char* zone;
    date::year_month month;
    const char* start;
  };
  using namespace date::literals;
  // Berlin's March starts at UTC+1 and its April at UTC+2, so the same local midnight is 23:00 and
  // then 22:00 UTC. In Asuncion the clocks jumped from 00:00 to 01:00 that day, so the month
  // starts at 01:00 local time, 04:00 UTC.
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
    // The extremes of 2^60 milliseconds either way lie millions of years from today. They stand
    // next to ordinary instants, so the calculators also have to find their way back from such
    // values.
    std::vector<std::int64_t> instants = {-(1LL << 60), -1, 0, 1LL << 60, agora};
    for (const char* around : {"2025-03-30T01:00:00Z", "2025-10-26T01:00:00Z", "2025-04-06T00:00:00Z"}) {
      // Steps of 17 minutes reach 56 hours 40 minutes to each side of a clock change, so every run
      // crosses several local midnights as well as the change itself.
      for (int step = -200; step <= 200; ++step) instants.push_back(ms_de_rfc3339(around) + step * 17 * 60'000LL);
    }
    // Each calculator is kept for the whole run, so anything it remembers from one instant must
    // not spoil the next. The second takes the same instants in reverse, which crosses every day
    // boundary from the other side.
    DiasLocais forwards(zona, agora);
    DiasLocais backwards(zona, agora);
    for (std::size_t i = 0; i < instants.size(); ++i) {
      const std::int64_t later = instants[instants.size() - 1 - i];
      // data_local is given the zone and fallback time afresh on every call, which makes it the
      // reference for both directions.
      EXPECT_EQ(forwards.dia(instants[i]), date::sys_days{data_local(zona, instants[i], agora)}) << instants[i];
      EXPECT_EQ(backwards.dia(later), date::sys_days{data_local(zona, later, agora)}) << later;
    }
  }
}

}  // namespace
}  // namespace morvik::usage
