#pragma once
// Test fixture: a home folder of agent logs for ingestion passes, lines
// shaped as the agents write them, and the ledger a pass leaves.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/store/store_fixture.hpp"
#include "core/usage/fontes.hpp"
#include "core/usage/ingestao.hpp"
#include "tests/support/env.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::usage::test {
// A file's `test::` finds the shared helpers too, wherever a batch of test
// files has declared this namespace before it.
using namespace morvik::test;

inline std::string claude_line(const std::string& id, std::int64_t input, std::size_t padding = 0) {
  return R"({"type":"assistant","cwd":"/w/p","timestamp":"2025-01-01T00:00:00Z","message":{"id":")" + id +
         R"(","model":"m","content":")" + std::string(padding, 'x') + R"(","usage":{"input_tokens":)" +
         std::to_string(input) + "}}}\n";
}

inline std::string codex_count(std::int64_t input, std::size_t padding = 0) {
  return R"({"type":"event_msg","pad":")" + std::string(padding, 'y') +
         R"(","payload":{"type":"token_count","info":{"last_token_usage":{"input_tokens":)" + std::to_string(input) +
         "}}}}\n";
}

inline const std::string kTurn = R"({"type":"turn_context","payload":{"cwd":"/w/q","model":"gpt"}})"
                                 "\n";

// An assistant turn as Claude Code writes it: one line per content block, each
// with the message's usage so far, among user lines that carry none.
inline std::string claude_session(int session, int messages) {
  std::string out;
  for (int m = 0; m < messages; ++m) {
    const std::string id = "msg_" + std::to_string(session) + "_" + std::to_string(m);
    const std::string when = "2025-06-0" + std::to_string(1 + session % 9) + "T1" + std::to_string(m % 10) + ":0" +
                             std::to_string(m % 6) + ":00.123Z";
    out += R"({"type":"user","cwd":"/w/p)" + std::to_string(session % 3) + R"(","timestamp":")" + when +
           R"(","message":{"role":"user","content":"pergunta"}})"
           "\n";
    for (int block = 0; block < 2; ++block) {
      out += R"({"type":"assistant","cwd":"/w/p)" + std::to_string(session % 3) + R"(","timestamp":")" + when +
             R"(","message":{"id":")" + id + R"(","model":"claude-sonnet-4","content":[{"type":"text","text":"ok"}],)" +
             R"("usage":{"input_tokens":)" + std::to_string(m + block) + R"(,"output_tokens":)" +
             std::to_string(2 * m) + R"(,"cache_read_input_tokens":)" + std::to_string(100 * session) + "}}}\n";
    }
  }
  return out;
}

inline void append(const std::filesystem::path& file, std::string_view text) {
  std::ofstream out(file, std::ios::binary | std::ios::app);
  out << text;
}

// Every stored row with its row id, every sum and every read position: what
// two passes must leave identical.
inline std::vector<std::string> ledger(sqlite3* db) {
  std::vector<std::string> out;
  for (const char* query : {"SELECT rowid, * FROM uso_token ORDER BY rowid",
                            "SELECT * FROM uso_token_quarto ORDER BY quarto, provedor, modelo, cwd",
                            "SELECT * FROM uso_cursor ORDER BY arquivo"}) {
    auto rows = store::test::rows_of(db, query);
    out.insert(out.end(), rows.begin(), rows.end());
  }
  return out;
}

// A store in a temp folder and the agents' logs under a home folder of its own.
class IngestaoFixture : public store::test::StoreFileTest {
 protected:
  void SetUp() override {
    StoreFileTest::SetUp();
    env_.set("HOME", home_.path().string());
    fontes_ = caminhos_dados_agentes();
    std::filesystem::create_directories(fontes_.claude / "proj");
    std::filesystem::create_directories(fontes_.codex / "2025" / "01");
  }

  ResumoIngestao pass() { return ingest_token_usage(store(), fontes_); }
  std::filesystem::path claude_file(const char* name) const { return fontes_.claude / "proj" / name; }
  std::filesystem::path codex_file() const { return fontes_.codex / "2025" / "01" / "rollout-a.jsonl"; }
  std::optional<store::UsoCursorRow> cursor(const std::filesystem::path& file) {
    return store().get_uso_cursor(file.string()).value();
  }
  std::int64_t count(const std::string& where = "1") {
    return std::stoll(rows("SELECT count(*) FROM uso_token WHERE " + where).at(0));
  }

  morvik::test::TempDir home_;
  morvik::test::EnvGuard env_;
  FontesUso fontes_;
};

}  // namespace morvik::usage::test
