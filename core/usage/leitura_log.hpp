#pragma once
// Reading one agent log for an ingestion pass: what the walk knows of it,
// and its new records and read position, read whole or, for a large Claude
// Code log, in stretches on several readers. Touches no store.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/base/erro.hpp"
#include "core/store/uso_rows.hpp"

namespace morvik::usage {

enum class Fonte { claude, codex };

struct Metadata {
  std::int64_t size = 0;
  std::int64_t mtime_ms = 0;
};

// What the walk knows of one log before reading it: where its last pass
// stopped and its size and time now.
struct LogPlan {
  std::filesystem::path file;
  std::string path_text;
  Fonte fonte = Fonte::claude;
  std::optional<store::UsoCursorRow> known;
  Metadata meta;
};

// A log's new records and the read position that covers them.
struct LogRead {
  std::vector<store::UsoTokenRow> records;
  store::UsoCursorRow next;
};

// A FIFO or a device named like a session log would block a pass for good:
// only regular files are logs.
Resultado<Metadata> read_metadata(const std::filesystem::path& file);

// Where the log's read starts: where its last pass stopped, or its first byte
// when it was truncated or replaced by an older file.
std::int64_t start_of_read(const LogPlan& plan);

// Reads the log from where its last pass stopped, whole; any number of logs
// can be read at once.
Resultado<LogRead> read_log(const LogPlan& plan);

// One reader's share of a log: the whole log, or the lines that start within
// [inicio, fim) of a Claude Code log (`ultima`: up to its end).
struct Parte {
  std::size_t plan = 0;
  std::int64_t inicio = 0;
  std::int64_t fim = 0;
  bool inteira = true;
  bool ultima = true;
};

// The shares of the changed logs among `plans`, in order; a log that is not
// planned (unchanged or failed) has one share, read as nothing.
std::vector<Parte> parts_of(const std::vector<Resultado<std::optional<LogPlan>>>& plans);

// The records of the lines that start within a stretch, and in `next.offset`
// the bytes they take: the stretches of a log, one after the other, read
// what the whole log reads.
Resultado<LogRead> read_part(const LogPlan& plan, const Parte& parte);

// The stretches of one log gathered as they are handed over, in order, into
// what reading it whole gives.
class LogEmPartes {
 public:
  void add(Resultado<LogRead>&& part);
  Resultado<LogRead> take(const LogPlan& plan);

 private:
  Resultado<LogRead> read_ = LogRead{};
  std::int64_t consumed_ = 0;
};

}  // namespace morvik::usage
