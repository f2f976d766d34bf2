#include "core/usage/ingestao.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>

#include <date/date.h>

#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "core/base/idioma.hpp"
#include "core/base/log.hpp"
#include "core/store/store_fixture.hpp"
#include "core/usage/banco_uso.hpp"
#include "core/usage/ingestao_fixture.hpp"
#include "core/usage/leitor_claude.hpp"
#include "core/usage/leitor_codex.hpp"
#include "core/usage/leitor_inteiro_fixture.hpp"
#include "core/usage/opencode_fixture.hpp"
#include "core/usage/relatorio.hpp"
#include "core/usage/zona.hpp"

namespace morvik::usage {
namespace {

namespace fs = std::filesystem;

class Ingestao : public test::IngestaoFixture {
 protected:
  // Two passes, the logs grown by `grow` between them, each by one reader
  // into a ledger of its own and by four into this one: the same summaries,
  // `erros` failures each, and the same rows, in the same order, the same
  // sums and the same positions.
  void expect_one_reader_and_four_agree(std::size_t erros, const std::function<void()>& grow) {
    auto other = store::open_store(dir_ / "um-leitor" / "morvik.db");
    ASSERT_TRUE(other) << other.error().texto;
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round == 0 ? "first pass" : "after logs grew");
      const ResumoIngestao one = ingest_token_usage(*other, fontes_, 1);
      const ResumoIngestao many = ingest_token_usage(store(), fontes_, 4);
      EXPECT_EQ(json::to_text(many), json::to_text(one));
      EXPECT_EQ(many.erros.size(), erros);
      EXPECT_GT(many.novos, 0u);
      EXPECT_EQ(test::ledger(db()), test::ledger(other->connection()));
      grow();
    }
  }
};
using test::append;
using test::claude_line;
using test::claude_session;
using test::codex_count;
using test::kTurn;
using test::ledger;

TEST_F(Ingestao, FirstPassReadsEverySourceAndTheSecondWritesNothingForUnchangedLogs) {
  // One message written as two lines: the later line's counts are the ones kept.
  morvik::test::write_file(claude_file("a.jsonl"), claude_line("m1", 1) + claude_line("m2", 2) + claude_line("m1", 4));
  fs::create_directories(fontes_.claude / "proj" / "sub");
  morvik::test::write_file(fontes_.claude / "proj" / "sub" / "b.jsonl", claude_line("m3", 3));
  morvik::test::write_file(fontes_.claude / "proj" / "notes.txt", claude_line("m9", 9));
  morvik::test::write_file(codex_file(), kTurn + codex_count(10) + codex_count(20));
  morvik::test::write_file(fontes_.codex / "2025" / "other.jsonl", codex_count(30));
  test::OpencodeDb oc(fontes_.opencode);
  oc.session("s", "/w/r");
  oc.message("o1", "s", test::OpencodeDb::assistant(10'000'000, 1));

  ResumoIngestao first = pass();
  EXPECT_EQ(json::to_text(first), R"({"novos":6,"arquivos":4,"erros":[]})");
  EXPECT_EQ(rows("SELECT cwd FROM uso_token WHERE chave = 'opencode:o1'"), std::vector<std::string>{"/w/r"});
  EXPECT_EQ(rows("SELECT entrada FROM uso_token WHERE chave = 'claude:m1'"), std::vector<std::string>{"4"});
  EXPECT_EQ(
      rows("SELECT chave, modelo, cwd, entrada FROM uso_token WHERE fonte = 'codex' ORDER BY chave"),
      (std::vector<std::string>{codex_file().string() + ":1|gpt|/w/q|10", codex_file().string() + ":2|gpt|/w/q|20"}));
  const auto codex_cursor = cursor(codex_file());
  ASSERT_TRUE(codex_cursor);
  EXPECT_EQ(codex_cursor->contexto,
            R"({"linhas":3,"cwd":"/w/q","modelo":"gpt","ultimo_total":null,"resposta_pendente":null})");

  // The only writes of the second pass: the OpenCode message of the last hour
  // before its mark, under its key, and the mark.
  const int changes = sqlite3_total_changes(db());
  ResumoIngestao second = pass();
  EXPECT_EQ(json::to_text(second), R"({"novos":0,"arquivos":4,"erros":[]})");
  EXPECT_EQ(sqlite3_total_changes(db()), changes + 2);
}

TEST_F(Ingestao, OpencodeRowsOfTheLastHourAreReadAgainUnderTheirKeys) {
  test::OpencodeDb oc(fontes_.opencode);
  oc.message("a", "s", test::OpencodeDb::assistant(10'000'000, 1));
  oc.message("b", "s", test::OpencodeDb::assistant(5'000'000, 1));
  oc.message("bad", "s", "not json at all");
  morvik::test::write_file(claude_file("a.jsonl"), claude_line("m1", 1));

  EXPECT_EQ(json::to_text(pass()), R"({"novos":3,"arquivos":2,"erros":[]})");
  EXPECT_EQ(cursor(fontes_.opencode)->offset, 10'000'000);

  // Within the hour before the mark: read again, same key, new counts.
  oc.message("a", "s", test::OpencodeDb::assistant(10'000'000, 7));
  oc.message("c", "s", test::OpencodeDb::assistant(6'400'001, 1));
  oc.message("d", "s", test::OpencodeDb::assistant(6'400'000, 1));  // at the bound: never read
  EXPECT_EQ(json::to_text(pass()), R"({"novos":1,"arquivos":2,"erros":[]})");
  EXPECT_EQ(rows("SELECT entrada FROM uso_token WHERE chave = 'opencode:a'"), std::vector<std::string>{"7"});
  EXPECT_EQ(count("chave = 'opencode:d'"), 0);
  EXPECT_EQ(cursor(fontes_.opencode)->offset, 10'000'000);  // the mark never moves back

  oc.exec("DELETE FROM message");
  EXPECT_EQ(json::to_text(pass()), R"({"novos":0,"arquivos":2,"erros":[]})");
  EXPECT_EQ(cursor(fontes_.opencode)->offset, 10'000'000);
}

TEST_F(Ingestao, ALockedOpencodeDatabaseFailsAloneAndKeepsItsMark) {
  test::OpencodeDb oc(fontes_.opencode);
  oc.message("a", "s", test::OpencodeDb::assistant(10'000'000, 1));
  pass();
  oc.message("b", "s", test::OpencodeDb::assistant(20'000'000, 1));
  morvik::test::write_file(claude_file("a.jsonl"), claude_line("m1", 1));
  oc.exec("BEGIN EXCLUSIVE");
  ResumoIngestao locked = pass();
  oc.exec("COMMIT");
  EXPECT_EQ(locked.novos, 1u);
  EXPECT_EQ(locked.arquivos, 1u);
  ASSERT_EQ(locked.erros.size(), 1u);
  EXPECT_EQ(locked.erros[0], fontes_.opencode.string() + ": database is locked");
  EXPECT_EQ(cursor(fontes_.opencode)->offset, 10'000'000);
  EXPECT_EQ(pass().novos, 1u);
  EXPECT_EQ(cursor(fontes_.opencode)->offset, 20'000'000);
}

TEST_F(Ingestao, AnUnterminatedLastLineWaitsForItsLineFeed) {
  const fs::path file = claude_file("a.jsonl");
  const std::string three = claude_line("m1", 1) + claude_line("m2", 1) + claude_line("m3", 1);
  std::string fourth = claude_line("m4", 4);
  fourth.pop_back();
  morvik::test::write_file(file, three + fourth.substr(0, 20));
  EXPECT_EQ(pass().novos, 3u);
  EXPECT_EQ(cursor(file)->offset, static_cast<std::int64_t>(three.size()));

  append(file, fourth.substr(20));  // grown, still unterminated: a new size, the same offset
  EXPECT_EQ(pass().novos, 0u);
  EXPECT_EQ(cursor(file)->offset, static_cast<std::int64_t>(three.size()));
  EXPECT_EQ(cursor(file)->tamanho, static_cast<std::int64_t>(three.size() + fourth.size()));

  // Mark the stored rows: a pass that read the file's start again would reset them.
  sql("UPDATE uso_token SET entrada = 99");
  append(file, "\n");
  EXPECT_EQ(pass().novos, 1u);
  EXPECT_EQ(rows("SELECT chave, entrada FROM uso_token ORDER BY chave"),
            (std::vector<std::string>{"claude:m1|99", "claude:m2|99", "claude:m3|99", "claude:m4|4"}));
  EXPECT_EQ(cursor(file)->offset, static_cast<std::int64_t>(fs::file_size(file)));
}

TEST_F(Ingestao, ATruncatedOrOlderFileIsReadAgainFromItsStart) {
  const fs::path file = claude_file("a.jsonl");
  morvik::test::write_file(file, claude_line("m1", 1) + claude_line("m2", 2) + claude_line("m3", 3));
  EXPECT_EQ(pass().novos, 3u);

  morvik::test::write_file(file, claude_line("m2", 20));
  EXPECT_EQ(pass().novos, 0u);
  EXPECT_EQ(count(), 3);
  EXPECT_EQ(rows("SELECT entrada FROM uso_token WHERE chave = 'claude:m2'"), std::vector<std::string>{"20"});

  // Same size or larger, but an older modification time: replaced by an older file.
  morvik::test::write_file(file, claude_line("m2", 21) + claude_line("m5", 5));
  const timespec older[2] = {{0, UTIME_OMIT}, {1'000'000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), older, 0), 0);
  EXPECT_EQ(pass().novos, 1u);
  EXPECT_EQ(rows("SELECT entrada FROM uso_token WHERE chave = 'claude:m2'"), std::vector<std::string>{"21"});
}

TEST_F(Ingestao, ALogOverFourMegabytesGivesTheSameRowsAsReadWhole) {
  std::string claude;
  std::string codex = kTurn;
  for (int i = 0; claude.size() < 5 * 1024 * 1024; ++i) {
    claude += claude_line("m" + std::to_string(i), i, 4000);
    codex += codex_count(i, 4000);
  }
  claude += std::string(5 * 1024 * 1024, 'z') + "\n";  // one line longer than a chunk
  claude += claude_line("last", 1);
  morvik::test::write_file(claude_file("big.jsonl"), claude);
  morvik::test::write_file(codex_file(), codex);

  const auto claude_whole = ler_tokens_claude(claude);
  ContextoCodex ctx;
  const auto codex_whole = ler_tokens_codex(codex, codex_file().string(), ctx);
  ctx.linhas += codex_whole.linhas;
  const ResumoIngestao r = pass();
  EXPECT_EQ(r.novos, claude_whole.size() + codex_whole.registros.size());
  EXPECT_TRUE(r.erros.empty());
  auto stored = store().uso_tokens_between(INT64_MIN, INT64_MAX).value();
  std::sort(stored.begin(), stored.end(), [](auto& a, auto& b) { return a.chave < b.chave; });
  std::vector<store::UsoTokenRow> expected = claude_whole;
  expected.insert(expected.end(), codex_whole.registros.begin(), codex_whole.registros.end());
  std::sort(expected.begin(), expected.end(), [](auto& a, auto& b) { return a.chave < b.chave; });
  EXPECT_EQ(stored, expected);
  EXPECT_EQ(cursor(claude_file("big.jsonl"))->offset, static_cast<std::int64_t>(claude.size()));
  EXPECT_EQ(cursor(codex_file())->contexto, escrever_contexto_codex(ctx));
}

// A Claude Code log with tens of megabytes to read is read in stretches on
// several readers: lines of every length across the stretches' bounds, one
// line longer than a stretch, keys met again in later stretches, a blank
// line and an unterminated last line, then a grown log read on from its
// position. The rows, their order and the positions are one reader's.
TEST_F(Ingestao, ALogReadInStretchesStoresWhatOneReaderStores) {
  const auto lines = [](int from, std::size_t bytes) {
    std::string out;
    for (int i = from; out.size() < bytes; ++i) {
      out += claude_line("m" + std::to_string(i % 700), i, static_cast<std::size_t>(i * 7919 % 60'000));
      if (i % 97 == 0) out += "\n";
    }
    return out;
  };
  const fs::path big = claude_file("big.jsonl");
  morvik::test::write_file(big, lines(0, 12 * 1024 * 1024) + claude_line("long", 1, 9 * 1024 * 1024) +
                                    lines(5000, 8 * 1024 * 1024) + claude_line("tail", 1).substr(0, 40));
  morvik::test::write_file(claude_file("small.jsonl"), claude_line("s", 1));
  expect_one_reader_and_four_agree(
      0, [&] { append(big, claude_line("tail", 1).substr(40) + lines(9000, 18 * 1024 * 1024)); });
}

TEST_F(Ingestao, ACodexCursorWithoutAReadableContextIsRebuiltFromTheFile) {
  for (const char* stored : {"NULL", "'not a context'"}) {
    SCOPED_TRACE(stored);
    sql("DELETE FROM uso_token; DELETE FROM uso_cursor;");
    morvik::test::write_file(codex_file(), kTurn + codex_count(1) + codex_count(2));
    EXPECT_EQ(pass().novos, 2u);
    sql(std::string("UPDATE uso_cursor SET contexto = ") + stored + "; UPDATE uso_token SET entrada = 99;");
    append(codex_file(), codex_count(3));
    EXPECT_EQ(pass().novos, 1u);
    EXPECT_EQ(rows("SELECT chave, modelo, entrada FROM uso_token ORDER BY chave"),
              (std::vector<std::string>{codex_file().string() + ":1|gpt|99", codex_file().string() + ":2|gpt|99",
                                        codex_file().string() + ":3|gpt|3"}));
    EXPECT_EQ(ler_contexto_codex(*cursor(codex_file())->contexto)->linhas, 4u);
  }
}

TEST_F(Ingestao, FailuresStayWithTheirFileAndLinksLoopOnlyOnce) {
  morvik::test::write_file(claude_file("a.jsonl"), claude_line("m1", 1));
  fs::create_symlink(home_ / "nowhere.jsonl", claude_file("dangling.jsonl"));
  fs::create_directory_symlink(fontes_.claude, fontes_.claude / "proj" / "loop");
  fs::create_directory_symlink(fontes_.claude / "proj", fontes_.codex / "linked");
  const ResumoIngestao r = pass();
  EXPECT_EQ(r.novos, 1u);
  EXPECT_EQ(r.arquivos, 2u);
  EXPECT_EQ(r.erros, std::vector<std::string>{claude_file("dangling.jsonl").string() + ": No such file or directory"});
  EXPECT_FALSE(cursor(claude_file("dangling.jsonl")));

  fs::remove_all(fontes_.claude);
  EXPECT_EQ(json::to_text(pass()), R"({"novos":0,"arquivos":0,"erros":[]})");
}

// Something that is no file, named like a session log, fails alone and never
// stops the pass.
TEST_F(Ingestao, AFifoNamedLikeALogFailsAloneWithoutBlocking) {
  set_global_language(false);
  morvik::test::write_file(claude_file("a.jsonl"), claude_line("m1", 1));
  ASSERT_EQ(::mkfifo(claude_file("fila.jsonl").c_str(), 0600), 0);
  const ResumoIngestao r = pass();
  EXPECT_EQ(r.novos, 1u);
  EXPECT_EQ(r.erros, std::vector<std::string>{claude_file("fila.jsonl").string() + ": não é um arquivo comum"});
  EXPECT_FALSE(cursor(claude_file("fila.jsonl")));
}

// A pass into an empty ledger stores its records without the secondary
// indexes of `uso_token` and builds them at its end, failed files or not; a
// pass into a ledger that has records keeps them throughout.
TEST_F(Ingestao, APassIntoAnEmptyLedgerBuildsTheTokenIndexesOnceAtItsEnd) {
  auto fresh = store::open_store(dir_ / "fresh" / "morvik.db");
  ASSERT_TRUE(fresh) << fresh.error().texto;
  const std::string indexes_sql =
      "SELECT name, sql FROM sqlite_schema WHERE type = 'index' AND tbl_name = 'uso_token' AND sql IS NOT NULL "
      "ORDER BY name";
  const auto fresh_indexes = store::test::rows_of(fresh->connection(), indexes_sql);
  ASSERT_EQ(fresh_indexes.size(), 3u);
  sql("CREATE TABLE seen (indexes INTEGER);"
      "CREATE TRIGGER watch AFTER INSERT ON uso_token BEGIN INSERT INTO seen SELECT count(*) FROM sqlite_schema "
      "WHERE name IN ('uso_token_quando', 'uso_token_cwd'); END;"
      "CREATE TRIGGER refuse BEFORE INSERT ON uso_token WHEN NEW.chave = 'claude:bad' "
      "BEGIN SELECT RAISE(ABORT, 'refused by test'); END;");
  morvik::test::write_file(claude_file("a.jsonl"), claude_line("m1", 1) + claude_line("m2", 2));
  morvik::test::write_file(claude_file("b.jsonl"), claude_line("bad", 1));
  morvik::test::write_file(claude_file("c.jsonl"), claude_line("m3", 3));
  fs::create_symlink(home_ / "nowhere.jsonl", claude_file("d.jsonl"));

  const ResumoIngestao first = pass();
  EXPECT_EQ(first.novos, 3u);
  EXPECT_EQ(first.erros, (std::vector<std::string>{claude_file("b.jsonl").string() + ": refused by test",
                                                   claude_file("d.jsonl").string() + ": No such file or directory"}));
  EXPECT_EQ(rows("SELECT indexes FROM seen"), (std::vector<std::string>{"0", "0", "0"}));
  EXPECT_EQ(rows(indexes_sql), fresh_indexes);

  sql("DELETE FROM seen");
  morvik::test::write_file(claude_file("e.jsonl"), claude_line("m4", 4));
  EXPECT_EQ(pass().novos, 1u);
  EXPECT_EQ(rows("SELECT indexes FROM seen"), std::vector<std::string>{"2"});
  EXPECT_EQ(rows(indexes_sql), fresh_indexes);
}

// Many logs of both kinds, a message resumed in a second session, a line cut
// short, a line that is not JSON, a dangling link and a Codex log grown
// after its first pass: logs read on several threads store the same rows in
// the same order, the same positions and the same failures as one reader.
TEST_F(Ingestao, ReadingLogsOnSeveralThreadsStoresWhatOneReaderStores) {
  for (int session = 0; session < 24; ++session) {
    const fs::path folder = fontes_.claude / ("-w-p" + std::to_string(session % 3));
    fs::create_directories(folder);
    std::string text = claude_session(session, 5 + session % 7);
    if (session % 5 == 1) text += claude_session(session - 1, 2);  // resumed: the earlier session's messages again
    if (session == 7) text += "{not json}\n";
    if (session == 9) text += claude_line("cut", 1).substr(0, 30);
    morvik::test::write_file(folder / ("s" + std::to_string(session) + ".jsonl"), text);
  }
  fs::create_symlink(home_ / "nowhere.jsonl", fontes_.claude / "-w-p1" / "dangling.jsonl");
  std::vector<fs::path> rollouts;
  for (int r = 0; r < 6; ++r) {
    rollouts.push_back(fontes_.codex / "2025" / "01" / ("rollout-" + std::to_string(r) + ".jsonl"));
    std::string text = kTurn;
    for (int i = 0; i < 4 + r; ++i) text += codex_count(10 * r + i);
    morvik::test::write_file(rollouts.back(), text);
  }

  expect_one_reader_and_four_agree(1, [&] {
    for (std::size_t r = 0; r < rollouts.size(); r += 2) append(rollouts[r], kTurn + codex_count(1000 + r));
    append(fontes_.claude / "-w-p1" / "s4.jsonl", claude_session(4, 3) + claude_session(40, 2));
  });
}

// A tree of sessions with odd lines among the agent's own (escapes, members
// in another order, same-named members nested below the kept ones, user and
// summary lines, a line cut short): the ledger holds, record for record and
// day by day, what each line's whole parsed document gives.
TEST_F(Ingestao, RecordsAndDailyTotalsAreThoseOfTheWholeDocuments) {
  const std::vector<std::string> odd = {
      R"({"cwd":"C:\\w\u00e9","timestamp":"2025-06-03T23:59:59.999+01:00","message":{"usage":{"output_tokens":7,"input_tokens":3},"id":"odd_order"}})",
      R"({"message":{"id":"nested","content":[{"message":{"id":"inner","usage":{"input_tokens":99}}}],"usage":{"input_tokens":1,"server_tool_use":{"input_tokens":5}}},"timestamp":"2025-06-04T00:00:00Z"})",
      R"({"message":{"id":"esc\"aped","model":"m\u00e9","usage":{"cache_creation_input_tokens":11}},"timestamp":"2025-06-02T10:00:00Z"})",
      R"({"message":{"id":"twice","usage":{"input_tokens":1,"input_tokens":2}},"timestamp":"2025-06-02T10:00:00Z"})",
      R"({"type":"summary","summary":"s","leafUuid":"u"})",
      R"({"message":{"id":"cut","usage":{"input_tokens":1)",
  };
  std::string all;
  for (int session = 0; session < 12; ++session) {
    const fs::path folder = fontes_.claude / ("-w-p" + std::to_string(session % 3));
    fs::create_directories(folder);
    std::string text = claude_session(session, 4 + session % 5);
    text += odd[static_cast<std::size_t>(session) % odd.size()] + "\n";
    for (const std::string& line : odd) text += line.substr(0, line.size() - static_cast<std::size_t>(session)) + "\n";
    morvik::test::write_file(folder / ("s" + std::to_string(session) + ".jsonl"), text);
    all += text;
  }
  ASSERT_TRUE(pass().erros.empty());

  std::map<std::string, store::UsoTokenRow> expected;
  for (store::UsoTokenRow& r : test::registros_pelo_documento(all)) {
    // One write per key, with the last line's values.
    std::string key = r.chave;
    expected.insert_or_assign(std::move(key), std::move(r));
  }
  std::map<std::string, store::UsoTokenRow> stored;
  auto records = store().uso_tokens_between(INT64_MIN, INT64_MAX);
  ASSERT_TRUE(records);
  for (store::UsoTokenRow& r : *records) {
    std::string key = r.chave;
    stored.emplace(std::move(key), std::move(r));
  }
  EXPECT_EQ(stored, expected);

  const date::time_zone* zona = zona_local();
  std::map<std::string, TokensUso> days;
  for (const auto& [key, r] : expected) {
    TokensUso& t = days[date::format("%F", date::sys_days{data_local(zona, r.quando, 0)})];
    t.entrada += r.entrada;
    t.saida += r.saida;
    t.cache_lido += r.cache_lido;
    t.cache_escrito += r.cache_escrito;
  }
  Filtro filtro;
  filtro.de = INT64_MIN;
  filtro.ate = INT64_MAX;
  filtro.agrupar = Agrupar::dia;
  std::map<std::string, TokensUso> reported;
  const auto report = usage_report(store(), filtro);
  ASSERT_TRUE(report);
  for (const LinhaUso& linha : report->linhas) reported[linha.chave] = linha.tokens;
  EXPECT_GT(days.size(), 3u);
  EXPECT_EQ(reported, days);
}

// One log's read position leaves a row that refers to nothing, so every
// commit that holds it fails (and its transaction stays open, as a busy
// commit's does). Only that log fails: the logs that shared its transaction
// are read again from their stored positions and stored alone. Once the
// cause is gone the next pass stores that log too, and every record is
// stored and counted once.
TEST_F(Ingestao, AFailedCommitFailsOnlyTheLogItFailedFor) {
  for (int session = 0; session < 24; ++session) {
    morvik::test::write_file(claude_file(("s" + std::to_string(session) + ".jsonl").c_str()),
                             claude_session(session, 3));
  }
  const fs::path failing = claude_file("s7.jsonl");
  sql("CREATE TABLE dono (id INTEGER PRIMARY KEY);"
      "CREATE TABLE sem_dono (dono INTEGER REFERENCES dono (id) DEFERRABLE INITIALLY DEFERRED);"
      "CREATE TRIGGER orfao AFTER INSERT ON uso_cursor WHEN NEW.arquivo = '" +
      failing.string() + "' BEGIN INSERT INTO sem_dono VALUES (1); END");
  auto whole = store::open_store(dir_ / "sem-falha" / "morvik.db");
  ASSERT_TRUE(whole) << whole.error().texto;
  const ResumoIngestao expected = ingest_token_usage(*whole, fontes_, 1);
  ASSERT_EQ(expected.novos, 72u);

  const ResumoIngestao failed = ingest_token_usage(store(), fontes_, 4);
  EXPECT_EQ(failed.erros, std::vector<std::string>{failing.string() + ": FOREIGN KEY constraint failed"});
  EXPECT_EQ(failed.novos, 69u);
  EXPECT_EQ(count("chave LIKE 'claude:msg\\_7\\_%' ESCAPE '\\'"), 0);
  EXPECT_FALSE(cursor(failing));

  sql("DROP TRIGGER orfao");
  const ResumoIngestao rest = pass();
  EXPECT_EQ(rest.erros, std::vector<std::string>{});
  EXPECT_EQ(failed.novos + rest.novos, expected.novos);
  for (const char* query : {"SELECT chave, fonte, provedor, modelo, cwd, quando, entrada, saida, cache_lido, "
                            "cache_escrito, custo_informado FROM uso_token ORDER BY chave",
                            "SELECT * FROM uso_token_quarto ORDER BY quarto, provedor, modelo, cwd",
                            "SELECT * FROM uso_cursor ORDER BY arquivo"}) {
    EXPECT_EQ(rows(query), store::test::rows_of(whole->connection(), query)) << query;
  }
}

TEST_F(Ingestao, TheApplicationPassSkipsWhileAnotherRunsAndLogsFailures) {
  std::vector<std::string> warnings;
  log::set_sink([&](log::Level, std::string_view target, std::string_view text) {
    warnings.push_back(std::string(target) + " " + std::string(text));
  });
  morvik::test::write_file(claude_file("a.jsonl"), claude_line("m1", 1));
  fs::create_symlink(home_ / "nowhere.jsonl", claude_file("dangling.jsonl"));
  BancoUso banco(dir_ / "app" / "morvik.db", fontes_);
  std::mutex trava;
  EXPECT_FALSE(ingerir_uso_se_livre(trava, nullptr));
  {
    // Another thread's pass holds the lock: this one is skipped.
    std::promise<void> taken;
    std::promise<void> release;
    std::thread other([&] {
      std::lock_guard held(trava);
      taken.set_value();
      release.get_future().wait();
    });
    taken.get_future().wait();
    EXPECT_FALSE(ingerir_uso_se_livre(trava, &banco));
    release.set_value();
    other.join();
  }
  auto r = ingerir_uso_se_livre(trava, &banco);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->novos, 1u);
  EXPECT_EQ(warnings, std::vector<std::string>{"app_lib::uso uso: ingestão: " + claude_file("dangling.jsonl").string() +
                                               ": No such file or directory"});

  morvik::test::write_file(dir_ / "blocked", "");
  BancoUso unopenable(dir_ / "blocked" / "morvik.db", fontes_);
  EXPECT_FALSE(ingerir_com_banco_de_uso(unopenable));
  EXPECT_TRUE(warnings.back().starts_with("app_lib::uso uso: banco não abriu para ingerir: ")) << warnings.back();
  log::set_sink(nullptr);
}

// A pass reads on as many threads as the processors its thread may run on,
// whatever the machine holds: on a thread kept to the first one, two or
// three of them, that many.
TEST(LeitoresDeIngestao, AreTheProcessorsTheThreadMayRunOn) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
  std::vector<int> processors;
  for (int cpu = 0; cpu < CPU_SETSIZE && processors.size() < 3; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) processors.push_back(cpu);
  }
  for (std::size_t count = 1; count <= processors.size(); ++count) {
    SCOPED_TRACE(count);
    unsigned leitores = 0;
    std::thread([&] {
      cpu_set_t some;
      CPU_ZERO(&some);
      for (std::size_t k = 0; k < count; ++k) CPU_SET(processors[k], &some);
      if (::sched_setaffinity(0, sizeof some, &some) == 0) leitores = leitores_de_ingestao();
    }).join();
    EXPECT_EQ(leitores, count);
  }
}

}  // namespace
}  // namespace morvik::usage
