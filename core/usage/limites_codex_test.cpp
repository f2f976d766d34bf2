/*
 * Checks the Codex reading on session files written to temporary folders. registro builds a log
 * line, escrever writes a file and gives it a write time relative to kAgora, and the tests compare
 * what ler_limites_codex or sessao_codex_mais_recente makes of the folder. They cover which file
 * is chosen, the age limit, the search back through bad lines, the cut at the tail's start, and
 * links and pipes in the folder.
 */
#include "core/usage/limites_codex.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/usage/relogio_fixture.hpp"
#include "tests/support/hang_guard.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::usage {
namespace {

using test::kAgora;

// The argument goes in as raw JSON, so a case can pass null, an array or an object that is never
// closed.
std::string registro(std::string_view rate_limits) {
  return std::string(R"({"type":"event_msg","payload":{"type":"token_count","rate_limits":)") +
         std::string(rate_limits) + "}}";
}

// The blanks around "plus" are there to be trimmed: tests that read this record expect the plan
// "plus".
const std::string kCompleto =
    registro(R"({"primary":{"used_percent":12.5,"window_minutes":300,"resets_at":1800003600},)"
             R"("secondary":{"used_percent":40,"window_minutes":10080,"resets_at":1800500000},"plan_type":"  plus "})");

void marcar(const std::filesystem::path& arquivo, std::int64_t escrito_em) {
  // The file clock may count from another epoch than Unix time, hence the conversion.
  const auto sys = std::chrono::sys_seconds(std::chrono::seconds(escrito_em));
  std::filesystem::last_write_time(arquivo, std::chrono::file_clock::from_sys(sys));
}

void escrever(const std::filesystem::path& arquivo, std::string_view texto, std::int64_t escrito_em) {
  std::filesystem::create_directories(arquivo.parent_path());
  test::write_file(arquivo, texto);
  // The time is set after the writing, which would otherwise replace it with the current one.
  marcar(arquivo, escrito_em);
}

TEST(LimitesCodex, ReadsBothWindowsAndThePlanFromTheNewestFile) {
  test::TempDir dir;
  escrever(dir / "2026/01/01/rollout-old.jsonl", registro(R"({"primary":null,"plan_type":"old"})"), kAgora - 100);
  // The lines end in "\r\n": the reader splits at "\n" only, and the "\r" left behind is
  // whitespace to JSON.
  escrever(dir / "2026/01/02/rollout-new.jsonl", "{\"x\":1}\r\n" + kCompleto + "\r\n", kAgora - 10);
  // This file has the latest write time, so only its name keeps it from being chosen.
  escrever(dir / "session.jsonl", registro(R"({"plan_type":"wrong name"})"), kAgora);
  const LimitesCodex r = ler_limites_codex(dir.path(), kAgora);
  const std::vector<JanelaLida> esperadas = {
      {"5h", "Sessão (5 h)", 12.5, 1'800'003'600, 300},
      {"semanal", "7 dias", 40, 1'800'500'000, 10080},
  };
  EXPECT_EQ(r.janelas, esperadas);
  EXPECT_EQ(r.plano, "plus");
}

TEST(LimitesCodex, SevenDaysOldIsTooOld) {
  test::TempDir dir;
  // The limit is exclusive: 604799 seconds is the oldest age still read. The age of -50 stands for
  // a file written after kAgora. Each round rewrites the same file, so just one age is present at
  // a time.
  for (const auto& [idade, lidas] : {std::pair{604'800, 0u}, std::pair{604'799, 2u}, std::pair{-50, 2u}}) {
    SCOPED_TRACE(idade);
    escrever(dir / "rollout-a.jsonl", kCompleto, kAgora - idade);
    EXPECT_EQ(ler_limites_codex(dir.path(), kAgora).janelas.size(), lidas);
  }
}

TEST(LimitesCodex, WalksBackToTheLastGoodRecord) {
  struct Case {
    const char* name;
    std::string texto;
    std::size_t janelas;
    std::optional<std::string> plano;
  };
  // Where a bad line follows kCompleto, two windows and "plus" show that it was skipped whole,
  // with nothing of it mixed into the older record. Where the last record is valid but has no
  // windows, the search stops there and gives 0. The array form lists the values in the order of
  // the record's fields: 3 percent, 300 minutes, reset at 5.
  const Case cases[] = {
      {"a null rate_limits last", kCompleto + "\n" + registro("null") + "\n", 2, "plus"},
      {"a half-written last line", kCompleto + "\n" + registro(R"({"primary":{"used_percent":1)"), 2, "plus"},
      {"resets_at with a fraction",
       kCompleto + "\n" + registro(R"({"primary":{"used_percent":1,"window_minutes":300,"resets_at":1.5}})"), 2,
       "plus"},
      {"negative window_minutes",
       kCompleto + "\n" + registro(R"({"primary":{"used_percent":1,"window_minutes":-1,"resets_at":1}})"), 2, "plus"},
      {"a duplicated member", kCompleto + "\n" + registro(R"({"plan_type":"a","plan_type":"b"})"), 2, "plus"},
      {"both windows null, plan pro", registro(R"({"primary":null,"secondary":null,"plan_type":"pro"})"), 0, "pro"},
      {"a plan of blanks or a number is none",
       registro(R"({"plan_type":"   "})") + "\n" + registro(R"({"plan_type":7})"), 0, std::nullopt},
      {"a primary window of a week is still 5h",
       registro(R"({"primary":{"used_percent":3,"window_minutes":10080,"resets_at":5}})"), 1, std::nullopt},
      {"the array form of a record", registro(R"([[3,300,5],null,"team"])"), 1, "team"},
      {"no record at all", "{\"payload\":{}}\n", 0, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder per case, so that no earlier file can tie as the newest.
    test::TempDir dir;
    escrever(dir / "rollout-x.jsonl", c.texto, kAgora);
    const LimitesCodex r = ler_limites_codex(dir.path(), kAgora);
    EXPECT_EQ(r.janelas.size(), c.janelas);
    EXPECT_EQ(r.plano, c.plano);
  }
  test::TempDir dir;
  escrever(dir / "rollout-x.jsonl", registro(R"({"primary":{"used_percent":3,"window_minutes":10080,"resets_at":5}})"),
           kAgora);
  const auto r = ler_limites_codex(dir.path(), kAgora);
  ASSERT_EQ(r.janelas.size(), 1u);
  // The length of 10080 is passed on as read, while id and label stay those of the primary window.
  EXPECT_EQ(r.janelas[0], (JanelaLida{"5h", "Sessão (5 h)", 3, 5, 10080}));
}

TEST(LimitesCodex, DropsTheFirstPieceOfACutTail) {
  test::TempDir dir;
  // The only record starts exactly where the last 256 KiB begin: it may be cut, so it is dropped.
  const std::size_t total = 300'000;
  // 37855 filler bytes and the newline put the record at offset 37856, which is 300000 - 262144:
  // the tail's first byte.
  std::string texto(total - 262'144 - 1, 'x');
  texto += '\n';
  texto += kCompleto;
  // Spaces after the record are valid JSON whitespace and add no line, so the record remains the
  // only piece of the tail.
  texto += std::string(total - texto.size(), ' ');
  escrever(dir / "rollout-big.jsonl", texto, kAgora);
  EXPECT_TRUE(ler_limites_codex(dir.path(), kAgora).janelas.empty());
  // One byte more before it and the cut falls on the filler line's end: the record reads.
  texto.insert(0, 1, 'x');
  // Dropping one trailing space keeps the size at 300000, so the cut stays at 37856. That byte is
  // now the newline: the piece dropped is empty and the record comes second.
  texto.pop_back();
  escrever(dir / "rollout-big.jsonl", texto, kAgora);
  EXPECT_EQ(ler_limites_codex(dir.path(), kAgora).janelas.size(), 2u);
}

// Links to the folder itself must not send the walk round them, and a pipe
// named as the newest session must not be waited on: it gives no windows.
TEST(LimitesCodex, AnswersDespiteLinksToItselfAndAPipeNamedAsASession) {
  const struct {
    const char* name;
    bool links;
    bool pipe;
    std::size_t janelas;
  } cases[] = {
      {"links to the folder itself", true, false, 2},
      {"a pipe as the newest session", false, true, 0},
      {"both", true, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    // This older file is readable, yet the pipe cases expect 0 windows: when the newest file
    // fails, the reading does not fall back to it.
    escrever(dir / "2026/12/23/rollout-2026-12-23T09-00-00-older.jsonl", kCompleto, kAgora - 100);
    if (c.links) {
      std::filesystem::create_directory_symlink(".", dir / "a");
      std::filesystem::create_directory_symlink(".", dir / "b");
    }
    if (c.pipe) {
      const auto fila = dir / "2026/12/24/rollout-2026-12-24T10-00-00-0199f2a4-7c1e-7d3a-9b2f-5e8c1a4d6b20.jsonl";
      std::filesystem::create_directories(fila.parent_path());
      ASSERT_EQ(::mkfifo(fila.c_str(), 0600), 0);
      // The pipe is made newer than the regular file, 5 seconds old against 100, so that it is the
      // one chosen.
      marcar(fila, kAgora - 5);
    }
    // The lambda holds its own copy of the path, so it depends on nothing in the test's scope.
    const auto r = test::finishes_within([pasta = dir.path()] { return ler_limites_codex(pasta, kAgora); });
    ASSERT_TRUE(r) << "the reading never ended";
    EXPECT_EQ(r->janelas.size(), c.janelas);
  }
}

// A missing folder gives no session. The names with a capital R or ending in ".json" do not match,
// and although they are 5 seconds newer than the deep file, they do not win over it.
TEST(SessaoCodexMaisRecente, FindsOnlyRolloutFilesAtAnyDepth) {
  test::TempDir dir;
  EXPECT_FALSE(sessao_codex_mais_recente(dir / "missing").has_value());
  escrever(dir / "Rollout-1.jsonl", "", kAgora);
  escrever(dir / "rollout-1.json", "", kAgora);
  EXPECT_FALSE(sessao_codex_mais_recente(dir.path()).has_value());
  escrever(dir / "a/b/c/rollout-deep.jsonl", "", kAgora - 5);
  const auto s = sessao_codex_mais_recente(dir.path());
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->arquivo.filename(), "rollout-deep.jsonl");
  EXPECT_EQ(s->escrito_em, kAgora - 5);
}

}  // namespace
}  // namespace morvik::usage
