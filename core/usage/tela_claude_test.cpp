/*
 * Checks how Claude's usage screen is read: reset lines become instants, month names become
 * numbers, and whole screens become windows or an error. Expected instants are built by local()
 * from wall times in a named zone, so both sides are compared as seconds since the epoch.
 * Whole-screen tests go through ler, which fixes the current time and the default zone, so results
 * do not depend on the machine's clock. Screens that can be read are checked by their windows,
 * refused ones by the error kind and the version it carries.
 */
#include "core/usage/tela_claude.hpp"

#include <gtest/gtest.h>

#include <string>

namespace morvik::usage {
namespace {

// locate_zone throws on a name the time-zone database lacks, so a mistyped zone stops the test
// instead of giving null.
const date::time_zone* zona(const char* nome) { return date::locate_zone(nome); }

// The instant of a local wall time; the tests only name unambiguous ones.
std::int64_t local(const char* nome_zona, int ano, unsigned mes, unsigned dia, int hora, int minuto) {
  // local_seconds carries no zone yet: the date gives local midnight, and hours and minutes are
  // added to it.
  const date::local_seconds t = date::local_days(date::year(ano) / date::month(mes) / date::day(dia)) +
                                std::chrono::hours(hora) + std::chrono::minutes(minuto);
  // to_sys without a choice throws for a wall time that is skipped or repeated, so the gap and
  // fall-back cases below can state only their current time this way, never the reset time itself.
  return zona(nome_zona)->to_sys(t).time_since_epoch().count();
}

struct ResetCase {
  const char* name;
  const char* linha;
  std::int64_t agora;
  // nullopt means the line must give no instant.
  std::optional<std::int64_t> esperado;
};

TEST(InstanteRenovacao, ReadsResetLinesAgainstNow) {
  const char* ny = "America/New_York";
  // Each row pairs a line with a current time. With "3pm", 16:00 leads to the next day, 23 hours
  // ahead, 14:59 to one minute ahead, and exactly 15:00 to a full day ahead. A date without a year
  // depends on distance: on 28 Dec 2026, 2 Jan 2026 is 360 days back, so 2027 is expected, while
  // on 10 Jan 2027 it is 8 days back and stays.
  const ResetCase cases[] = {
      {"a time already passed today is tomorrow", "Resets 3pm (America/New_York)", local(ny, 2026, 6, 10, 16, 0),
       local(ny, 2026, 6, 11, 15, 0)},
      {"a time still ahead is today", "Resets 3pm (America/New_York)", local(ny, 2026, 6, 10, 14, 59),
       local(ny, 2026, 6, 10, 15, 0)},
      {"exactly now counts as passed", "  Resets 3pm (America/New_York)", local(ny, 2026, 6, 10, 15, 0),
       local(ny, 2026, 6, 11, 15, 0)},
      {"12am is midnight", "Resets 12am (America/New_York)", local(ny, 2026, 6, 10, 9, 0),
       local(ny, 2026, 6, 11, 0, 0)},
      {"12pm is noon, minutes kept", "Resets 12:45pm (America/New_York)", local(ny, 2026, 6, 10, 9, 0),
       local(ny, 2026, 6, 10, 12, 45)},
      {"Jan 2 seen on 28 Dec is next year", "Resets Jan 2 at 9:30am (Europe/Lisbon)",
       local("Europe/Lisbon", 2026, 12, 28, 12, 0), local("Europe/Lisbon", 2027, 1, 2, 9, 30)},
      {"a date less than 180 days ago stays in the past", "Resets Jan 2 at 9:30am (Europe/Lisbon)",
       local("Europe/Lisbon", 2027, 1, 10, 12, 0), local("Europe/Lisbon", 2027, 1, 2, 9, 30)},
      {"month names ignore case", "Resets JAN 2 at 9:30am (Europe/Lisbon)", local("Europe/Lisbon", 2027, 1, 10, 12, 0),
       local("Europe/Lisbon", 2027, 1, 2, 9, 30)},
      {"an unknown zone uses the default (UTC)", "Resets 5am (Mars/Olympus)", local("UTC", 2026, 6, 10, 1, 0),
       local("UTC", 2026, 6, 10, 5, 0)},
      {"a time inside the spring-forward gap gives none", "Resets Mar 8 at 2:30am (America/New_York)",
       local(ny, 2026, 3, 1, 12, 0), std::nullopt},
      {"a bare time inside today's gap gives none", "Resets 2:30am (America/New_York)", local(ny, 2026, 3, 8, 1, 0),
       std::nullopt},
      {"a time repeated by the fall-back gives none", "Resets Nov 1 at 1:30am (America/New_York)",
       local(ny, 2026, 10, 20, 12, 0), std::nullopt},
      {"31 April gives none", "Resets Apr 31 at 9am (UTC)", local("UTC", 2026, 4, 1, 0, 0), std::nullopt},
      {"an unknown month gives none", "Resets Foo 3 at 9am (UTC)", local("UTC", 2026, 4, 1, 0, 0), std::nullopt},
      {"minute 75 gives none", "Resets 9:75am (UTC)", local("UTC", 2026, 4, 1, 0, 0), std::nullopt},
      {"no zone in parentheses gives none", "Resets 9am", local("UTC", 2026, 4, 1, 0, 0), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // UTC is the fallback for a zone name that is not found. It does not stand in for a missing
    // one: "Resets 9am" must give none.
    EXPECT_EQ(instante_renovacao(c.linha, c.agora, zona("UTC")), c.esperado);
  }
}

// "Sept" must fail although it begins with a month's three letters, so matching a prefix is not
// enough.
TEST(NumeroMes, NamesTheTwelveMonthsInAnyCase) {
  EXPECT_EQ(numero_mes("jan"), 1u);
  EXPECT_EQ(numero_mes("JAN"), 1u);
  EXPECT_EQ(numero_mes("Dec"), 12u);
  EXPECT_EQ(numero_mes("Sept"), std::nullopt);
  EXPECT_EQ(numero_mes(""), std::nullopt);
}

// Initialised before main runs. At this noon "Resets 3pm (UTC)" is still ahead and falls on the
// same day.
const std::int64_t kMeioDia = local("UTC", 2026, 6, 10, 12, 0);

LeituraProvedor ler(const std::string& tela) { return ler_tela_uso_claude(tela, kMeioDia, zona("UTC")); }

TEST(TelaUsoClaude, ReadsTheSessionAndWeeklyWindowsInScreenOrder) {
  // Mixes what a real screen may hold: a version line, a CRLF ending, bar characters before the
  // percentage, and a last window with no reset line.
  const std::string tela =
      " Claude Code v2.1.3\n"
      "  Current session\r\n"
      "  ████▌     43% used\n"
      "  Resets 3pm (UTC)\n"
      "\n"
      "  Current week (all models)\n"
      "  ██        12.5% used\n"
      "  Resets Jun 14 at 9am (UTC)\n"
      "  Current week (Sonnet only)\n"
      "  █         7% used\n";
  const auto janelas = ler(tela);
  ASSERT_TRUE(janelas.has_value());
  // The last number is the window's length in minutes: 5 × 60 = 300 and 7 × 24 × 60 = 10080. The
  // Sonnet window's id takes the heading's parenthesised text in lower case, while its label keeps
  // the capitals.
  const std::vector<JanelaLida> esperadas = {
      {"5h", "Sessão (5 h)", 43, local("UTC", 2026, 6, 10, 15, 0), 300},
      {"semanal", "7 dias", 12.5, local("UTC", 2026, 6, 14, 9, 0), 10080},
      {"semanal:sonnet only", "Sonnet only (7 dias)", 7, std::nullopt, 10080},
  };
  EXPECT_EQ(*janelas, esperadas);
}

TEST(TelaUsoClaude, BodyRulesDecideWhichWindowsCount) {
  // A percentage on the sixth line is not seen; a reset line before the
  // percentage ends the window without one.
  const auto janelas =
      ler("Current session\n43% used\n"
          "Current week (all models)\n\n\n\n\n\n10% used\n"
          "Current week (Opus)\nResets 3pm (UTC)\n20% used\n");
  ASSERT_TRUE(janelas.has_value());
  // Asserted, not expected, because the lines below index the first window. The session has no
  // reset because the next heading follows its percentage at once; the "Resets 3pm" further down
  // must not be credited to it.
  ASSERT_EQ(janelas->size(), 1u);
  EXPECT_EQ((*janelas)[0].id, "5h");
  EXPECT_EQ((*janelas)[0].reinicia_em, std::nullopt);
}

struct FailCase {
  const char* name;
  const char* tela;
  // The error kind, then the version read from the screen, or nullopt when the screen shows none.
  ErroSonda esperado;
};

TEST(TelaUsoClaude, RefusesScreensWithoutAReading) {
  using T = ErroSonda::Tipo;
  // Several rows test precedence: a login prompt beats a readable 43%, a refresh notice discards
  // readable windows, and a cost screen counts as having no limits only when nothing says they are
  // loading or failed to load.
  const FailCase cases[] = {
      {"logged out wins over usage", "Current session\n43% used\nRun /login", {T::deslogada, std::nullopt}},
      {"not logged in", "Not logged in", {T::deslogada, std::nullopt}},
      {"refreshing with readable windows",
       "Claude Code v2.1.3\nCurrent session\n43% used\nRefreshing",
       {T::falhou, "2.1.3"}},
      {"still loading, no version", "Loading usage…", {T::falhou, std::nullopt}},
      {"weekly windows without a session window",
       "Claude Code 1.0\nCurrent week (all models)\n5% used",
       {T::falhou, "1.0"}},
      {"empty screen", "", {T::falhou, std::nullopt}},
      // An account billed by API usage shows the session's cost and no plan limits.
      {"an API-key account",
       " Session\n Estimated cost:        $0.0000\n Total duration (API):  0s\n Total duration (wall): 4s\n",
       {T::sem_limites, std::nullopt}},
      {"a sign-in shown without limits",
       " Session\n Estimated cost:        $0.0000\n\n No usage limits to show for this sign-in.\n",
       {T::sem_limites, std::nullopt}},
      {"a cost whose limits are still loading", " Estimated cost: $0.0000\n Loading usage…", {T::falhou, std::nullopt}},
      {"a cost whose limits did not load",
       "Claude Code v2.1.340\n Estimated cost: $0.0000\n Couldn't load usage data",
       {T::falhou, "2.1.340"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = ler(c.tela);
    // Stops here if a reading came back, since error() may be read only when there is no value.
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), c.esperado);
  }
}

}  // namespace
}  // namespace morvik::usage
