#include "bench/usage/arvores.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string_view>

#include <date/date.h>

namespace morvik::bench {
namespace {

namespace fs = std::filesystem;

constexpr int kProjects = 40;
// Messages a resumed session copies from the one before it.
constexpr int kResumedMessages = 25;

// Ids as Claude Code writes them: a fixed prefix and random base62
// characters, so the key index takes each new record at a random place.
std::string random_id(std::mt19937_64& rng, std::string_view prefix, int length) {
  static constexpr std::string_view kBase62 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::string id(prefix);
  for (int i = 0; i < length; ++i) id += kBase62[rng() % kBase62.size()];
  return id;
}

struct Message {
  std::string id;
  std::string request;
  date::sys_seconds when;
  int tokens = 0;
};

// The messages session `f` writes of its own: one every two seconds of its
// own stretch of time.
std::vector<Message> own_messages(const Forma& forma, int f) {
  const date::sys_seconds first_session = date::sys_days{date::year{2025} / 6 / 1};
  std::mt19937_64 rng(0x6d6f7276 + static_cast<std::uint64_t>(f));
  std::vector<Message> out;
  for (int m = 0; m < forma.mensagens; ++m) {
    std::string id = random_id(rng, "msg_01", 22);
    std::string request = random_id(rng, "req_011C", 20);
    out.push_back({std::move(id), std::move(request), first_session + std::chrono::seconds(f * 3600 + 2 * m), 2 * m});
  }
  return out;
}

// A resumed session starts with the last messages of the session before it
// in the same project, copied line for line, as the agent does on resuming.
bool resumed(const Forma& forma, int f) { return forma.retomadas && f >= kProjects && f % 4 == 0; }

std::vector<Message> session_messages(const Forma& forma, int f) {
  std::vector<Message> messages = own_messages(forma, f);
  if (resumed(forma, f)) {
    const std::vector<Message> before = own_messages(forma, f - kProjects);
    std::copy(before.end() - kResumedMessages, before.end(), messages.begin());
  }
  return messages;
}

// Text as a tool's output reads in a log: quotes, reverse solidi and line
// breaks escaped, some non-ASCII.
std::string tool_output(std::size_t size) {
  static constexpr std::string_view kPiece = R"(src/main.rs:12:  let x = \"ação\";\n\tfn run() -> Result<()> {\n)";
  std::string out;
  while (out.size() + kPiece.size() <= size) out += kPiece;
  out.append(size - out.size(), 'w');
  return out;
}

// Lines shaped like an assistant turn: text content around the usage, and
// the same message written twice with its request and usage (one line per
// content block), as the agent does. Each file is one session of its own
// stretch of time.
void write_claude(const fs::path& root, const Forma& forma, Arvore& arvore) {
  const std::string text = forma.com_usuario ? tool_output(forma.texto) : std::string(forma.texto, 'w');
  for (int f = 0; f < forma.sessoes; ++f) {
    const fs::path folder = root / ("-home-dev-proj" + std::to_string(f % kProjects));
    fs::create_directories(folder);
    const fs::path file = folder / ("session-" + std::to_string(f) + ".jsonl");
    std::ofstream out(file, std::ios::binary);
    int line = 0;
    for (const Message& m : session_messages(forma, f)) {
      const std::string when = date::format("%FT%T", m.when);
      if (forma.com_usuario) {
        out << R"({"parentUuid":"p)" << line++ << R"(","cwd":"/home/dev/proj)" << f % kProjects
            << R"(","type":"user","timestamp":")" << when
            << R"(.000Z","message":{"role":"user","content":[{"type":"tool_result","content":")" << text << R"("}]}})"
            << '\n';
      }
      for (int block = 0; block < 2; ++block, ++line) {
        out << R"({"parentUuid":"p)" << line << R"(","cwd":"/home/dev/proj)" << f % kProjects << R"(","sessionId":"s)"
            << f << R"(","requestId":")" << m.request << R"(","type":"assistant","timestamp":")"
            << date::format("%FT%T", m.when + std::chrono::seconds(block)) << R"(.123Z","message":{"id":")" << m.id
            << R"(","type":"message","role":"assistant","model":"claude-sonnet-4","content":[{"type":"text","text":")"
            << (forma.com_usuario ? std::string_view("ok") : std::string_view(text))
            << R"("}],"usage":{"input_tokens":)" << m.tokens << R"(,"cache_creation_input_tokens":12,)"
            << R"("cache_read_input_tokens":3400,"output_tokens":)" << 2 * m.tokens << "}}}\n";
      }
    }
    arvore.linhas += static_cast<std::uint64_t>(line);
    arvore.arquivos_lidos.push_back(file);
    ++arvore.arquivos;
    arvore.novos += static_cast<std::uint32_t>(forma.mensagens - (resumed(forma, f) ? kResumedMessages : 0));
  }
}

// Rollouts as Codex writes them: the session's folder and model, then each
// turn's output and its token count, totals growing.
void write_codex(const fs::path& root, const Forma& forma, Arvore& arvore) {
  const std::string output = tool_output(forma.texto);
  for (int r = 0; r < forma.rollouts; ++r) {
    const fs::path folder = root / "2025" / "06" / std::to_string(1 + r % 28);
    fs::create_directories(folder);
    const fs::path file = folder / ("rollout-2025-06-01T00-00-00-" + std::to_string(r) + ".jsonl");
    std::ofstream out(file, std::ios::binary);
    out << R"({"timestamp":"2025-06-01T00:00:00.000Z","type":"session_meta","payload":{"cwd":"/home/dev/codex)" << r
        << R"("}})" << '\n'
        << R"({"timestamp":"2025-06-01T00:00:00.000Z","type":"turn_context","payload":{"cwd":"/home/dev/codex)" << r
        << R"(","model":"gpt-5"}})" << '\n';
    std::int64_t total = 0;
    for (int c = 0; c < forma.contagens; ++c) {
      const std::string when = date::format("%FT%T", date::sys_seconds{date::sys_days{date::year{2025} / 6 / 1}} +
                                                         std::chrono::seconds(r * 3600 + 5 * c));
      total += 1000 + c;
      out << R"({"timestamp":")" << when
          << R"(.000Z","type":"response_item","payload":{"type":"function_call_output","output":")" << output
          << R"("}})" << '\n'
          << R"({"timestamp":")" << when
          << R"(.500Z","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"input_tokens":)"
          << total << R"(},"last_token_usage":{"input_tokens":)" << 1000 + c
          << R"(,"cached_input_tokens":400,"cache_write_input_tokens":10,"output_tokens":)" << 30 + c << "}}}}\n";
    }
    arvore.linhas += 2 + 2 * static_cast<std::uint64_t>(forma.contagens);
    arvore.arquivos_lidos.push_back(file);
    ++arvore.arquivos;
    arvore.novos += static_cast<std::uint32_t>(forma.contagens);
  }
}

void check(int code, sqlite3* db) {
  if (code == SQLITE_OK || code == SQLITE_DONE) return;
  std::fprintf(stderr, "bench_usage: OpenCode database: %s\n", sqlite3_errmsg(db));
  std::exit(1);
}

// OpenCode's database: sessions and their assistant messages, each with its
// counts and cost in its JSON data.
void write_opencode(const fs::path& file, const Forma& forma, Arvore& arvore) {
  fs::create_directories(file.parent_path());
  sqlite3* db = nullptr;
  check(sqlite3_open(file.c_str(), &db), db);
  check(sqlite3_exec(db,
                     "CREATE TABLE session (id TEXT PRIMARY KEY, directory TEXT);"
                     "CREATE TABLE message (id TEXT PRIMARY KEY, session_id TEXT, data TEXT);"
                     "BEGIN",
                     nullptr, nullptr, nullptr),
        db);
  constexpr int kSessions = 50;
  for (int s = 0; s < kSessions; ++s) {
    const std::string sql =
        "INSERT INTO session VALUES ('ses_" + std::to_string(s) + "', '/home/dev/oc" + std::to_string(s % 7) + "')";
    check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), db);
  }
  sqlite3_stmt* insert = nullptr;
  check(sqlite3_prepare_v2(db, "INSERT INTO message VALUES (?1, ?2, ?3)", -1, &insert, nullptr), db);
  const std::int64_t first = 1'748'736'000'000;  // 2025-06-01
  for (int m = 0; m < forma.mensagens_opencode; ++m) {
    const std::string id = "msg_" + std::to_string(m);
    const std::string session = "ses_" + std::to_string(m % kSessions);
    const std::string data = R"({"role":"assistant","modelID":"claude-sonnet-4","time":{"created":)" +
                             std::to_string(first + 4000 * std::int64_t{m}) + R"(},"tokens":{"input":)" +
                             std::to_string(100 + m % 50) +
                             R"(,"output":40,"cache":{"read":2000,"write":30}},"cost":0.0125})";
    sqlite3_bind_text(insert, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, session.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, data.c_str(), -1, SQLITE_TRANSIENT);
    check(sqlite3_step(insert), db);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  sqlite3_close(db);
  arvore.arquivos_lidos.push_back(file);
  ++arvore.arquivos;
  arvore.novos += static_cast<std::uint32_t>(forma.mensagens_opencode);
}

}  // namespace

std::vector<Forma> formas_medidas() {
  return {
      {"many small sessions", 2000, 250, 110, false, true, 0, 0, 0},
      {"few large sessions", 8, 5000, 4000, true, false, 0, 0, 0},
      {"Claude Code, Codex and OpenCode", 400, 250, 110, false, true, 300, 400, 40'000},
  };
}

Arvore gerar(const fs::path& home, const Forma& forma) {
  Arvore arvore;
  arvore.fontes = {home / ".claude/projects", home / ".codex/sessions", home / ".local/share/opencode/opencode.db"};
  if (forma.sessoes > 0) write_claude(arvore.fontes.claude, forma, arvore);
  if (forma.rollouts > 0) write_codex(arvore.fontes.codex, forma, arvore);
  if (forma.mensagens_opencode > 0) write_opencode(arvore.fontes.opencode, forma, arvore);
  arvore.so_claude = forma.rollouts == 0 && forma.mensagens_opencode == 0;
  return arvore;
}

}  // namespace morvik::bench
