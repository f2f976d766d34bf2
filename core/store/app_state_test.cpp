/*
 * Tests the store's keyed values through its public methods, mostly by writing and reading back.
 * The exchange-rate cases put raw text under the key, past the rate's own setter, to pin down what
 * the parser accepts; a separate test checks the text that setter writes. A trigger that refuses
 * one key shows that a failed batch leaves nothing behind.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/store/store_fixture.hpp"

namespace morvik::store {
namespace {

using ::testing::ElementsAre;

class AppStateTest : public test::StoreFileTest {};

TEST_F(AppStateTest, ValuesAreReplacedByKey) {
  EXPECT_FALSE(store().get_app_state("settings")->has_value());
  ASSERT_TRUE(store().set_app_state("settings", "{\"a\":1}"));
  ASSERT_TRUE(store().set_app_state("settings", "{\"a\":2}"));
  EXPECT_EQ(store().get_app_state("settings")->value(), "{\"a\":2}");
  // The same key twice in one batch: the later value has to win.
  ASSERT_TRUE(store().set_app_state_many({{"maestro_agente", "x"}, {"maestro_tipos", "[]"}, {"maestro_agente", "y"}}));
  EXPECT_EQ(store().get_app_state("maestro_agente")->value(), "y");
  ASSERT_TRUE(store().set_app_state_many({}));
}

// A folder's name may hold any character LIKE would take for a pattern.
TEST_F(AppStateTest, KeysAreFoundByTheirExactStart) {
  // Stored out of key order, so the result below also shows the sorting; "respostasX/c" differs
  // from the prefix only at the colon.
  ASSERT_TRUE(store().set_app_state_many(
      {{"respostas:/b_%", "2"}, {"respostas:/a", "1"}, {"respostasX/c", "3"}, {"outra:/a", "4"}}));
  const auto found = store().app_state_with_prefix("respostas:");
  ASSERT_TRUE(found) << found.error().texto;
  using Pair = std::pair<std::string, std::string>;
  EXPECT_THAT(*found, ElementsAre(Pair{"respostas:/a", "1"}, Pair{"respostas:/b_%", "2"}));
  EXPECT_THAT(*store().app_state_with_prefix("respostas:/b_"), ElementsAre(Pair{"respostas:/b_%", "2"}));
}

TEST_F(AppStateTest, SeveralPairsAreStoredTogetherOrNotAtAll) {
  sql("CREATE TRIGGER refuse BEFORE INSERT ON app_state WHEN NEW.key = 'ruim' "
      "BEGIN SELECT RAISE(ABORT, 'refused by test'); END");
  // "bom" goes in before "ruim" is refused, so its absence afterwards proves the rollback and not
  // merely an early end.
  auto failed = store().set_app_state_many({{"bom", "1"}, {"ruim", "2"}});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().texto, "refused by test");
  EXPECT_FALSE(store().get_app_state("bom")->has_value());
}

TEST_F(AppStateTest, ExchangeRateTexts) {
  EXPECT_EQ(*store().get_cotacao_usd_brl(), 5.0);  // no row
  const struct {
    const char* stored;
    double rate;
  } cases[] = {
      {"5.25", 5.25},
      {"1e1", 10.0},
      {"+2.5", 2.5},
      {"-3", -3.0},
      {".5", 0.5},
      {"5.", 5.0},
      {"2E-1", 0.2},
      {"5,25", 5.0},
      {" 5.25", 5.0},
      {"5.25 ", 5.0},
      {"", 5.0},
      {".", 5.0},
      {"1e", 5.0},
      {"1.000,5", 5.0},
      {"0x10", 5.0},
      {"1e400", std::numeric_limits<double>::infinity()},
      {"1e-400", 0.0},
      {"INF", std::numeric_limits<double>::infinity()},
      {"-Infinity", -std::numeric_limits<double>::infinity()},
      {"infinit", 5.0},
  };
  // Malformed texts expect the default of 5.0 and not a partly read number: "1.000,5" must not
  // give 1, nor "0x10" give 0 or 16. "1e400" and "1e-400" cover both ways of leaving a double's
  // range.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    ASSERT_TRUE(store().set_app_state("cotacao_usd_brl", c.stored));
    EXPECT_EQ(*store().get_cotacao_usd_brl(), c.rate);
  }
  // Apart from the table because NaN is unequal to itself, so EXPECT_EQ could not match it.
  ASSERT_TRUE(store().set_app_state("cotacao_usd_brl", "nan"));
  EXPECT_TRUE(std::isnan(*store().get_cotacao_usd_brl()));
}

TEST_F(AppStateTest, ExchangeRateIsWrittenShortAndReadsBackExactly) {
  const struct {
    double rate;
    const char* text;
  } cases[] = {
      {5.0, "5"},
      {5.25, "5.25"},
      {0.0001, "0.0001"},
      {0.1, "0.1"},
      {1e21, "1000000000000000000000"},
      {5.123456789012345, "5.123456789012345"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(store().set_cotacao_usd_brl(c.rate));
    EXPECT_EQ(store().get_app_state("cotacao_usd_brl")->value(), c.text);
    // Compared exactly on purpose: the shortest text must still give back the very same double.
    EXPECT_EQ(*store().get_cotacao_usd_brl(), c.rate);
  }
}

TEST_F(AppStateTest, OnboardingFlagIsExactlyOne) {
  EXPECT_FALSE(*store().is_introducao_concluida());
  // Near misses that a looser reading, by number, trimmed text or truth value, might take for
  // done.
  for (const char* value : {"01", "1 ", "true", "", "2"}) {
    SCOPED_TRACE(value);
    ASSERT_TRUE(store().set_app_state("introducao_concluida", value));
    EXPECT_FALSE(*store().is_introducao_concluida());
  }
  ASSERT_TRUE(store().set_introducao_concluida());
  EXPECT_TRUE(*store().is_introducao_concluida());
  // Read straight from the table: the setter replaced the "2" left by the loop and added no second
  // row.
  EXPECT_THAT(rows("SELECT value FROM app_state WHERE key = 'introducao_concluida'"), ElementsAre("1"));
}

}  // namespace
}  // namespace morvik::store
