#include "core/usage/leitura_log.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <functional>
#include <iterator>
#include <string_view>
#include <utility>

#include "core/base/erro_texto.hpp"
#include "core/base/idioma.hpp"
#include "core/base/last_error.hpp"
#include "core/base/regular_file.hpp"
#include "core/usage/leitor_claude.hpp"
#include "core/usage/leitor_codex.hpp"
#include "core/usage/linhas.hpp"

namespace morvik::usage {
namespace {

namespace fs = std::filesystem;
using store::UsoCursorRow;
using store::UsoTokenRow;

// A Claude Code log with more than twice this much to read is read in
// stretches of about this size, each on a reader of its own: its lines stand
// alone, so a session of hundreds of megabytes does not wait on one thread.
// Small stretches let the storing thread start on a log sooner (it takes a
// log once its last stretch is read) and keep less read ahead in memory.
constexpr std::int64_t kTrecho = 1024 * 1024;

Erro system_error_now() { return Erro{erro_io_para_texto(last_error())}; }

Resultado<void> seek(int fd, std::int64_t offset) {
  if (::lseek(fd, offset, SEEK_SET) < 0) return std::unexpected(system_error_now());
  return {};
}

// The context of the first `offset` bytes, read again because the stored one
// is missing or unreadable; the records of that stretch are thrown away.
Resultado<ContextoCodex> rebuild_context(const fs::path& file, const std::string& path_text, std::int64_t offset) {
  auto opened = open_regular_file(file);
  if (!opened) return std::unexpected(opened.error());
  ContextoCodex contexto;
  auto read = ler_linhas_completas(
      opened->fd.get(),
      [&](std::string_view text) { contexto.linhas += ler_tokens_codex(text, path_text, contexto).linhas; },
      static_cast<std::uint64_t>(offset));
  if (!read) return std::unexpected(read.error());
  return contexto;
}

// A run of records of one key, as the agent writes a message's lines one
// after the other, becomes its last record, at the run's place.
void fold_runs(std::vector<UsoTokenRow>& records) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (kept > 0 && records[kept - 1].chave == records[i].chave) {
      records[kept - 1] = std::move(records[i]);
    } else {
      if (kept != i) records[kept] = std::move(records[i]);
      ++kept;
    }
  }
  records.erase(records.begin() + static_cast<std::ptrdiff_t>(kept), records.end());
}

// Claude Code writes one line per content block of a message, each with the
// message's key, and the store keeps the values of the last one written. One
// write per key gives the same rows: the last values, at the place of the
// first (where an upsert of every record would have left them). Runs go
// first, without a lookup; the keys met again after them (a resumed
// session's copies) are found in an open table of the records' places.
void keep_last_per_key(std::vector<UsoTokenRow>& records) {
  fold_runs(records);
  const std::size_t mask = std::bit_ceil(std::max<std::size_t>(2 * records.size(), 16)) - 1;
  std::vector<std::size_t> places(mask + 1, 0);  // a record's place plus one; 0: free
  std::vector<std::size_t> source(records.size());
  std::vector<bool> repeated(records.size(), false);
  bool any = false;
  const std::hash<std::string_view> hash;
  for (std::size_t i = 0; i < records.size(); ++i) {
    source[i] = i;
    for (std::size_t slot = hash(records[i].chave) & mask;; slot = (slot + 1) & mask) {
      if (places[slot] == 0) {
        places[slot] = i + 1;
        break;
      }
      const std::size_t first = places[slot] - 1;
      if (records[first].chave == records[i].chave) {
        source[first] = i;
        repeated[i] = true;
        any = true;
        break;
      }
    }
  }
  if (!any) return;
  std::vector<UsoTokenRow> kept;
  kept.reserve(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (!repeated[i]) kept.push_back(std::move(records[source[i]]));
  }
  records = std::move(kept);
}

}  // namespace

Resultado<Metadata> read_metadata(const fs::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return std::unexpected(system_error_now());
  if (!S_ISREG(info.st_mode)) return std::unexpected(not_a_regular_file());
  if (info.st_mtim.tv_sec < 0) return falha(tr("data de modificação anterior a 1970", "modification time before 1970"));
  return Metadata{static_cast<std::int64_t>(info.st_size),
                  static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000};
}

std::int64_t start_of_read(const LogPlan& plan) {
  const std::optional<UsoCursorRow>& known = plan.known;
  if (known && plan.meta.mtime_ms >= known->mtime && plan.meta.size >= known->offset) return known->offset;
  return 0;
}

Resultado<LogRead> read_log(const LogPlan& plan) {
  const std::optional<UsoCursorRow>& known = plan.known;
  const std::int64_t start = start_of_read(plan);

  std::optional<ContextoCodex> contexto;
  if (plan.fonte == Fonte::codex) {
    if (start == 0) {
      contexto.emplace();
    } else if (known->contexto) {
      if (auto stored = ler_contexto_codex(*known->contexto)) contexto = std::move(*stored);
    }
    if (!contexto) {
      auto rebuilt = rebuild_context(plan.file, plan.path_text, start);
      if (!rebuilt) return std::unexpected(rebuilt.error());
      contexto = std::move(*rebuilt);
    }
  }

  auto opened = open_regular_file(plan.file);
  if (!opened) return std::unexpected(opened.error());
  if (auto moved = seek(opened->fd.get(), start); !moved) return std::unexpected(moved.error());
  LogRead read;
  std::vector<UsoTokenRow>& records = read.records;
  // What the log held when the walk looked; what is written meanwhile waits
  // for the next pass.
  const auto bound = static_cast<std::uint64_t>(plan.meta.size - start);
  auto consumed = ler_linhas_completas(
      opened->fd.get(),
      [&](std::string_view text) {
        std::vector<UsoTokenRow> found;
        if (plan.fonte == Fonte::claude) {
          found = ler_tokens_claude(text, Utf8::valido);
        } else {
          LeituraCodex lidos = ler_tokens_codex(text, plan.path_text, *contexto);
          contexto->linhas += lidos.linhas;
          found = std::move(lidos.registros);
        }
        if (records.empty()) {
          records = std::move(found);
        } else {
          records.insert(records.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
        }
      },
      bound);
  if (!consumed) return std::unexpected(consumed.error());
  keep_last_per_key(records);

  read.next = UsoCursorRow{plan.path_text, start + static_cast<std::int64_t>(*consumed), plan.meta.size,
                           plan.meta.mtime_ms, std::nullopt};
  if (contexto) read.next.contexto = escrever_contexto_codex(*contexto);
  return read;
}

std::vector<Parte> parts_of(const std::vector<Resultado<std::optional<LogPlan>>>& plans) {
  std::vector<Parte> parts;
  for (std::size_t i = 0; i < plans.size(); ++i) {
    const LogPlan* plan = plans[i] && *plans[i] ? &**plans[i] : nullptr;
    const std::int64_t start = plan ? start_of_read(*plan) : 0;
    if (plan == nullptr || plan->fonte != Fonte::claude || plan->meta.size - start <= 2 * kTrecho) {
      parts.push_back({i, 0, 0, true, true});
      continue;
    }
    for (std::int64_t from = start; from < plan->meta.size; from += kTrecho) {
      parts.push_back({i, from, std::min(from + kTrecho, plan->meta.size), false, from + kTrecho >= plan->meta.size});
    }
  }
  return parts;
}

Resultado<LogRead> read_part(const LogPlan& plan, const Parte& parte) {
  auto opened = open_regular_file(plan.file);
  if (!opened) return std::unexpected(opened.error());
  const auto size = static_cast<std::uint64_t>(plan.meta.size);
  const bool first = parte.inicio == start_of_read(plan);
  auto begin = first ? Resultado<std::uint64_t>(static_cast<std::uint64_t>(parte.inicio))
                     : inicio_de_linha(opened->fd.get(), static_cast<std::uint64_t>(parte.inicio), size);
  if (!begin) return std::unexpected(begin.error());
  auto end = parte.ultima ? Resultado<std::uint64_t>(size)
                          : inicio_de_linha(opened->fd.get(), static_cast<std::uint64_t>(parte.fim), size);
  if (!end) return std::unexpected(end.error());
  LogRead read;
  if (*begin >= *end) return read;
  if (auto moved = seek(opened->fd.get(), static_cast<std::int64_t>(*begin)); !moved)
    return std::unexpected(moved.error());
  auto consumed = ler_linhas_completas(
      opened->fd.get(),
      [&](std::string_view text) {
        std::vector<UsoTokenRow> found = ler_tokens_claude(text, Utf8::valido);
        read.records.insert(read.records.end(), std::make_move_iterator(found.begin()),
                            std::make_move_iterator(found.end()));
      },
      *end - *begin);
  if (!consumed) return std::unexpected(consumed.error());
  read.next.offset = static_cast<std::int64_t>(*consumed);
  return read;
}

void LogEmPartes::add(Resultado<LogRead>&& part) {
  if (!read_) return;
  if (!part) {
    read_ = std::unexpected(part.error());
    return;
  }
  read_->records.insert(read_->records.end(), std::make_move_iterator(part->records.begin()),
                        std::make_move_iterator(part->records.end()));
  consumed_ += part->next.offset;
}

Resultado<LogRead> LogEmPartes::take(const LogPlan& plan) {
  Resultado<LogRead> out = std::exchange(read_, LogRead{});
  const std::int64_t consumed = std::exchange(consumed_, 0);
  if (!out) return out;
  keep_last_per_key(out->records);
  out->next =
      UsoCursorRow{plan.path_text, start_of_read(plan) + consumed, plan.meta.size, plan.meta.mtime_ms, std::nullopt};
  return out;
}

}  // namespace morvik::usage
