#include "core/usage/gravacao_passe.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "core/usage/banco_uso.hpp"
#include "core/usage/ingestao_fixture.hpp"
#include "core/usage/opencode_fixture.hpp"
#include "core/usage/relatorio.hpp"

namespace morvik::usage {
namespace {

namespace fs = std::filesystem;

// Sessions as the agent leaves them, in three projects: each message on two
// lines (one per content block), every fourth session resumed from the one
// before it (its first messages copied line for line), one message of an
// earlier session written again with other counts, a Codex rollout and an
// OpenCode message.
void write_tree(const FontesUso& fontes) {
  for (int session = 0; session < 12; ++session) {
    const fs::path folder = fontes.claude / ("-w-p" + std::to_string(session % 3));
    fs::create_directories(folder);
    std::string text = test::claude_session(session, 4 + session % 5);
    if (session % 4 == 1) text += test::claude_session(session - 1, 3);
    if (session == 6) text += test::claude_line("msg_2_1", 77);
    morvik::test::write_file(folder / ("s" + std::to_string(session) + ".jsonl"), text);
  }
  morvik::test::write_file(fontes.codex / "2025" / "01" / "rollout-a.jsonl",
                           test::kTurn + test::codex_count(5) + test::codex_count(9));
}

// The logs grown since: new messages, a message of another session again with
// other counts, and a new session resumed from an earlier one.
void grow_tree(const FontesUso& fontes) {
  test::append(fontes.claude / "-w-p1" / "s4.jsonl",
               test::claude_session(40, 2) + test::claude_line("msg_7_2", 55) + test::claude_session(4, 5));
  morvik::test::write_file(fontes.claude / "-w-p0" / "s12.jsonl",
                           test::claude_session(12, 3) + test::claude_session(5, 2));
  test::append(fontes.codex / "2025" / "01" / "rollout-a.jsonl", test::codex_count(11));
}

std::map<std::string, TokensUso> tokens_by_day(store::Store& store) {
  Filtro filtro;
  filtro.de = INT64_MIN;
  filtro.ate = INT64_MAX;
  filtro.agrupar = Agrupar::dia;
  const RelatorioUso report = usage_report(store, filtro).value();
  std::map<std::string, TokensUso> days;
  for (const LinhaUso& linha : report.linhas) days[linha.chave] = linha.tokens;
  return days;
}

std::vector<std::string> key_index(sqlite3* db) {
  return store::test::rows_of(db, "SELECT name FROM sqlite_schema WHERE name = 'uso_token_chave'");
}

// The ordinary pass, for comparison: a file made before the key index, whose
// key (the table's primary key) stays while a first pass fills it.
class PrimeiraPassagem : public test::IngestaoFixture {
 protected:
  void SetUp() override {
    IngestaoFixture::SetUp();
    write_tree(fontes_);
    test::OpencodeDb oc(fontes_.opencode);
    oc.session("s", "/w/r");
    oc.message("o1", "s", test::OpencodeDb::assistant(10'000'000, 1));
    const fs::path older = dir_ / "anterior" / "morvik.db";
    fs::create_directories(older.parent_path());
    store::test::write_raw_file(older, store::test::kUsoTokenComChavePrimaria);
    auto opened = abrir_conexao_ingestao(older);
    ASSERT_TRUE(opened) << opened.error().texto;
    reference_.emplace(std::move(*opened));
    ASSERT_EQ(reference_->drop_uso_token_indexes_if_empty(), store::IndicesRetirados::secundarios);
    ASSERT_TRUE(reference_->restore_uso_token_indexes());
  }

  void expect_same_ledger() {
    EXPECT_EQ(test::ledger(db()), test::ledger(reference_->connection()));
    EXPECT_EQ(tokens_by_day(store()), tokens_by_day(*reference_));
    EXPECT_EQ(key_index(db()), std::vector<std::string>{"uso_token_chave"});
  }

  std::optional<store::Store> reference_;
};

// A first pass into an empty ledger tells new keys from stored ones in memory
// and builds the key index at its end; it stores the rows, row ids, sums and
// positions the ordinary pass stores, a log refused halfway included, and so
// does the pass over the grown logs after it.
TEST_F(PrimeiraPassagem, StoresWhatTheOrdinaryPassStores) {
  const std::string refuse =
      "CREATE TRIGGER refuse BEFORE INSERT ON uso_token WHEN NEW.chave = 'claude:msg_8_5' "
      "BEGIN SELECT RAISE(ABORT, 'refused by test'); END";
  sql(refuse);
  store::test::exec_sql(reference_->connection(), refuse);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first pass" : "after logs grew");
    const ResumoIngestao fast = pass();
    const ResumoIngestao ordinary = ingest_token_usage(*reference_, fontes_);
    EXPECT_EQ(json::to_text(fast), json::to_text(ordinary));
    EXPECT_EQ(fast.erros.size(), round == 0 ? 1u : 0u);
    EXPECT_GT(fast.novos, 0u);
    expect_same_ledger();
    sql("DROP TRIGGER IF EXISTS refuse");
    store::test::exec_sql(reference_->connection(), "DROP TRIGGER IF EXISTS refuse");
    grow_tree(fontes_);
  }
}

// A first pass whose process dies halfway, its key index away: the next open
// builds the index from what was committed, and the next pass stores the rest
// without storing any record twice.
TEST_F(PrimeiraPassagem, APassThatDiesHalfwayIsCompletedByTheNext) {
  store_.reset();
  const pid_t child = fork();
  if (child == 0) {
    auto opened = abrir_conexao_ingestao(file());
    if (!opened) _exit(2);
    // Dies at the commit of the fourth log, three logs in.
    struct Commits {
      sqlite3* db;
      int changes = 0;
      int logs = 0;
    } commits{opened->connection()};
    sqlite3_commit_hook(
        commits.db,
        [](void* state) {
          auto& c = *static_cast<Commits*>(state);
          const int changes = sqlite3_total_changes(c.db);
          if (changes > c.changes && ++c.logs == 4) _exit(0);
          c.changes = changes;
          return 0;
        },
        &commits);
    ingest_token_usage(*opened, fontes_, 1);
    _exit(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "the pass did not die halfway";

  reopen();
  EXPECT_EQ(key_index(db()), std::vector<std::string>{"uso_token_chave"});
  const auto committed = count();
  EXPECT_GT(committed, 0);
  const ResumoIngestao rest = pass();
  const ResumoIngestao whole = ingest_token_usage(*reference_, fontes_);
  EXPECT_EQ(rest.novos + committed, whole.novos);
  expect_same_ledger();
}

}  // namespace
}  // namespace morvik::usage
