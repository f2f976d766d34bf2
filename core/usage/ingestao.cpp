#include "core/usage/ingestao.hpp"

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "core/base/erro_texto.hpp"
#include "core/base/idioma.hpp"
#include "core/base/last_error.hpp"
#include "core/store/checkpoint_paralelo.hpp"
#include "core/usage/em_ordem.hpp"
#include "core/usage/gravacao_passe.hpp"
#include "core/usage/leitor_claude.hpp"
#include "core/usage/leitor_codex.hpp"
#include "core/usage/leitor_opencode.hpp"
#include "core/usage/linhas.hpp"

namespace morvik::usage {
namespace {

namespace fs = std::filesystem;
using store::UsoCursorRow;
using store::UsoTokenRow;

enum class Fonte { claude, codex };

struct Metadata {
  std::int64_t size = 0;
  std::int64_t mtime_ms = 0;
};

constexpr int kReaderNiceness = 5;

Erro system_error_now() { return Erro{erro_io_para_texto(last_error())}; }

Erro not_a_log() { return Erro{std::string(tr("não é um arquivo comum", "not a regular file"))}; }

// A FIFO or a device named like a session log would block a pass for good:
// only regular files are logs.
Resultado<Metadata> read_metadata(const fs::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return std::unexpected(system_error_now());
  if (!S_ISREG(info.st_mode)) return std::unexpected(not_a_log());
  if (info.st_mtim.tv_sec < 0) return falha(tr("data de modificação anterior a 1970", "modification time before 1970"));
  return Metadata{static_cast<std::int64_t>(info.st_size),
                  static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000};
}

class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  // The log, never blocking on the way: what lies there may have been
  // replaced since the walk looked at it.
  static Resultado<OpenFile> log(const fs::path& file) {
    OpenFile opened(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (opened.fd_ < 0) return std::unexpected(system_error_now());
    struct stat info {};
    if (::fstat(opened.fd_, &info) != 0) return std::unexpected(system_error_now());
    if (!S_ISREG(info.st_mode)) return std::unexpected(not_a_log());
    return opened;
  }
  OpenFile(OpenFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

Resultado<void> seek(int fd, std::int64_t offset) {
  if (::lseek(fd, offset, SEEK_SET) < 0) return std::unexpected(system_error_now());
  return {};
}

// The context of the first `offset` bytes, read again because the stored one
// is missing or unreadable; the records of that stretch are thrown away.
Resultado<ContextoCodex> rebuild_context(const fs::path& file, const std::string& path_text, std::int64_t offset) {
  auto fd = OpenFile::log(file);
  if (!fd) return std::unexpected(fd.error());
  ContextoCodex contexto;
  auto read = ler_linhas_completas(
      fd->get(), [&](std::string_view text) { contexto.linhas += ler_tokens_codex(text, path_text, contexto).linhas; },
      static_cast<std::uint64_t>(offset));
  if (!read) return std::unexpected(read.error());
  return contexto;
}

// Claude Code writes one line per content block of a message, each with the
// message's key, and the store keeps the values of the last one written. One
// write per key gives the same rows: the last values, at the place of the
// first (where an upsert of every record would have left them).
void keep_last_per_key(std::vector<UsoTokenRow>& records) {
  std::vector<std::size_t> source(records.size());
  std::vector<bool> repeated(records.size(), false);
  bool any = false;
  {
    std::unordered_map<std::string_view, std::size_t> first;
    first.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
      source[i] = i;
      const auto [it, inserted] = first.try_emplace(records[i].chave, i);
      if (!inserted) {
        source[it->second] = i;
        repeated[i] = true;
        any = true;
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

// What the walk knows of one log before reading it: where its last pass
// stopped and its size and time now.
struct LogPlan {
  fs::path file;
  std::string path_text;
  Fonte fonte = Fonte::claude;
  std::optional<UsoCursorRow> known;
  Metadata meta;
};

// A log's new records and the read position that covers them.
struct LogRead {
  std::vector<UsoTokenRow> records;
  UsoCursorRow next;
};

// The read positions a pass starts from, by log (or the error that kept
// them unread, every log's). A log's position is written by its own commit
// only, so every position can be read before the first commit.
using Cursores = Resultado<std::unordered_map<std::string, UsoCursorRow>>;

Cursores read_cursors(store::Store& store) {
  auto all = store.list_uso_cursors();
  if (!all) return std::unexpected(all.error());
  std::unordered_map<std::string, UsoCursorRow> by_log;
  by_log.reserve(all->size());
  for (UsoCursorRow& cursor : *all) {
    std::string log = cursor.arquivo;
    by_log.emplace(std::move(log), std::move(cursor));
  }
  return by_log;
}

// None when the log is unchanged since its last pass (same size and time).
// Takes the log's position out of `cursores`: the walk meets a path once.
Resultado<std::optional<LogPlan>> plan_log(Cursores& cursores, const fs::path& file, Fonte fonte) {
  if (!cursores) return std::unexpected(cursores.error());
  LogPlan plan{file, texto_do_caminho(file), fonte, std::nullopt, {}};
  if (const auto found = cursores->find(plan.path_text); found != cursores->end()) {
    plan.known = std::move(found->second);
  }
  auto meta = read_metadata(file);
  if (!meta) return std::unexpected(meta.error());
  plan.meta = *meta;
  if (plan.known && plan.meta.size == plan.known->tamanho && plan.meta.mtime_ms == plan.known->mtime) {
    return std::nullopt;
  }
  return plan;
}

// Where the log's read starts: where its last pass stopped, or its first byte
// when it was truncated or replaced by an older file.
std::int64_t start_of_read(const LogPlan& plan) {
  const std::optional<UsoCursorRow>& known = plan.known;
  if (known && plan.meta.mtime_ms >= known->mtime && plan.meta.size >= known->offset) return known->offset;
  return 0;
}

// Reads the log from where its last pass stopped; touches no store, so any
// number of logs can be read at once.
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

  auto fd = OpenFile::log(plan.file);
  if (!fd) return std::unexpected(fd.error());
  if (auto moved = seek(fd->get(), start); !moved) return std::unexpected(moved.error());
  LogRead read;
  std::vector<UsoTokenRow>& records = read.records;
  // What the log held when the walk looked; what is written meanwhile waits
  // for the next pass.
  const auto bound = static_cast<std::uint64_t>(plan.meta.size - start);
  auto consumed = ler_linhas_completas(
      fd->get(),
      [&](std::string_view text) {
        std::vector<UsoTokenRow> found;
        if (plan.fonte == Fonte::claude) {
          found = ler_tokens_claude(text);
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

// A Claude Code log with more than twice this much to read is read in
// stretches of about this size, each on a reader of its own: its lines stand
// alone, so a session of hundreds of megabytes does not wait on one thread.
constexpr std::int64_t kTrecho = 8 * 1024 * 1024;

// One reader's share of a log: the whole log, or the lines that start within
// [inicio, fim) of a Claude Code log (`ultima`: up to its end).
struct Parte {
  std::size_t plan = 0;
  std::int64_t inicio = 0;
  std::int64_t fim = 0;
  bool inteira = true;
  bool ultima = true;
};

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

// The records of the lines that start within a stretch, and in `next.offset`
// the bytes they take: the stretches of a log, one after the other, read
// what the whole log reads.
Resultado<LogRead> read_part(const LogPlan& plan, const Parte& parte) {
  auto fd = OpenFile::log(plan.file);
  if (!fd) return std::unexpected(fd.error());
  const auto size = static_cast<std::uint64_t>(plan.meta.size);
  const bool first = parte.inicio == start_of_read(plan);
  auto begin = first ? Resultado<std::uint64_t>(static_cast<std::uint64_t>(parte.inicio))
                     : inicio_de_linha(fd->get(), static_cast<std::uint64_t>(parte.inicio), size);
  if (!begin) return std::unexpected(begin.error());
  auto end = parte.ultima ? Resultado<std::uint64_t>(size)
                          : inicio_de_linha(fd->get(), static_cast<std::uint64_t>(parte.fim), size);
  if (!end) return std::unexpected(end.error());
  LogRead read;
  if (*begin >= *end) return read;
  if (auto moved = seek(fd->get(), static_cast<std::int64_t>(*begin)); !moved) return std::unexpected(moved.error());
  auto consumed = ler_linhas_completas(
      fd->get(),
      [&](std::string_view text) {
        std::vector<UsoTokenRow> found = ler_tokens_claude(text);
        read.records.insert(read.records.end(), std::make_move_iterator(found.begin()),
                            std::make_move_iterator(found.end()));
      },
      *end - *begin);
  if (!consumed) return std::unexpected(consumed.error());
  read.next.offset = static_cast<std::int64_t>(*consumed);
  return read;
}

// The stretches of one log gathered as they are handed over, in order, into
// what reading it whole gives.
class LogEmPartes {
 public:
  void add(Resultado<LogRead>&& part) {
    if (!read_) return;
    if (!part) {
      read_ = std::unexpected(part.error());
      return;
    }
    read_->records.insert(read_->records.end(), std::make_move_iterator(part->records.begin()),
                          std::make_move_iterator(part->records.end()));
    consumed_ += part->next.offset;
  }

  Resultado<LogRead> take(const LogPlan& plan) {
    Resultado<LogRead> out = std::exchange(read_, LogRead{});
    const std::int64_t consumed = std::exchange(consumed_, 0);
    if (!out) return out;
    keep_last_per_key(out->records);
    out->next =
        UsoCursorRow{plan.path_text, start_of_read(plan) + consumed, plan.meta.size, plan.meta.mtime_ms, std::nullopt};
    return out;
  }

 private:
  Resultado<LogRead> read_ = LogRead{};
  std::int64_t consumed_ = 0;
};

// On a busy machine the readers yield to the one thread that stores, the
// pass's critical path: a reader that takes its processor only delays it.
void yield_to_the_storing_thread() {
  thread_local bool lowered = false;
  if (lowered) return;
  lowered = true;
  const auto self = static_cast<id_t>(::gettid());
  errno = 0;
  const int now = ::getpriority(PRIO_PROCESS, self);
  if (errno == 0) (void)::setpriority(PRIO_PROCESS, self, now + kReaderNiceness);
}

void store_log(Gravador& gravador, const fs::path& file, const Resultado<LogRead>& read) {
  if (read) {
    gravador.gravar(file, read->records, read->next);
  } else {
    gravador.falhou(file, read.error());
  }
}

// A log read as `plan` says and committed alone: whatever fails is its own.
void store_alone(Gravador& gravador, const fs::path& file, const Resultado<std::optional<LogPlan>>& plan) {
  if (!plan) {
    gravador.falhou(file, plan.error());
  } else if (*plan) {
    store_log(gravador, file, read_log(**plan));
  }
  gravador.confirmar();
}

// The logs that went back with a transaction they shared are planned again
// from the read positions the store holds now (their commit wrote none) and
// each stored alone, so their records go in this pass, counted once.
void store_again_alone(store::Store& store, Fonte fonte, Gravador& gravador) {
  for (const fs::path& file : gravador.a_regravar()) {
    const std::string path_text = texto_do_caminho(file);
    auto known = store.get_uso_cursor(path_text);
    Cursores stored = std::unordered_map<std::string, UsoCursorRow>{};
    if (!known) {
      stored = std::unexpected(known.error());
    } else if (*known) {
      stored->emplace(path_text, std::move(**known));
    }
    store_alone(gravador, file, plan_log(stored, file, fonte));
  }
}

// Logs that changed are read ahead on `leitores` threads while this one
// stores them, in the walk's order, so the rows, their order and the read
// positions come out as a pass with one reader leaves them. What is stored
// is committed whenever the next log is not read yet: the write lock is never
// held while waiting for a reader.
void ingest_logs(Cursores& cursores, const fs::path& folder, Fonte fonte, unsigned leitores, Gravador& gravador,
                 ResumoIngestao& resumo) {
  const auto files = listar_logs(folder, fonte == Fonte::claude ? e_log_claude : e_log_codex);
  resumo.arquivos += static_cast<std::uint32_t>(files.size());
  if (leitores <= 1) {
    // Each log planned, read and stored before the next.
    for (const fs::path& file : files) store_alone(gravador, file, plan_log(cursores, file, fonte));
    return;
  }
  std::vector<Resultado<std::optional<LogPlan>>> plans;
  plans.reserve(files.size());
  std::size_t changed = 0;
  for (const fs::path& file : files) {
    plans.push_back(plan_log(cursores, file, fonte));
    if (plans.back() && *plans.back()) ++changed;
  }
  const std::vector<Parte> parts = parts_of(plans);
  auto read = [&](std::size_t p) -> std::optional<Resultado<LogRead>> {
    const Parte& parte = parts[p];
    if (!plans[parte.plan] || !*plans[parte.plan]) return std::nullopt;
    yield_to_the_storing_thread();
    return parte.inteira ? read_log(**plans[parte.plan]) : read_part(**plans[parte.plan], parte);
  };
  LogEmPartes em_partes;
  auto store_read = [&](std::size_t p, std::optional<Resultado<LogRead>>& lido) {
    const std::size_t i = parts[p].plan;
    if (!plans[i]) {
      gravador.falhou(files[i], plans[i].error());
    } else if (lido && parts[p].inteira) {
      store_log(gravador, files[i], *lido);
    } else if (lido) {
      em_partes.add(std::move(*lido));
      if (parts[p].ultima) store_log(gravador, files[i], em_partes.take(**plans[i]));
    }
  };
  if (changed < 2 && parts.size() == plans.size()) {
    for (std::size_t p = 0; p < parts.size(); ++p) {
      auto lido = read(p);
      store_read(p, lido);
      gravador.confirmar();
    }
    return;
  }
  ler_em_paralelo_em_ordem<std::optional<Resultado<LogRead>>>(parts.size(), leitores, 2 * std::size_t{leitores}, read,
                                                              store_read, [&] { gravador.confirmar(); });
  gravador.confirmar();
}

// The OpenCode messages from the last hour before the stored mark on, and the
// mark that covers them.
Resultado<LogRead> read_opencode(const fs::path& banco, const std::string& path_text,
                                 const std::optional<UsoCursorRow>& cursor) {
  const std::int64_t old_mark = cursor ? cursor->offset : 0;
  auto records = ler_tokens_opencode(banco, old_mark - kJanelaReleituraOpencode);
  if (!records) return std::unexpected(records.error());
  LogRead read{std::move(*records), UsoCursorRow{path_text, old_mark, 0, 0, std::nullopt}};
  if (!cursor && !read.records.empty()) read.next.offset = read.records.front().quando;
  for (const UsoTokenRow& r : read.records) read.next.offset = std::max(read.next.offset, r.quando);
  return read;
}

// OpenCode's database, read from its stored mark. With several readers it is
// read on a thread of its own while the logs are read and stored: it shares
// nothing with them, and its mark is written by its own commit only, at the
// pass's end, so the mark read first is the one the commit follows.
class LeituraOpencode {
 public:
  LeituraOpencode(store::Store& store, fs::path banco, bool beside_the_logs)
      : banco_(std::move(banco)), path_text_(texto_do_caminho(banco_)) {
    auto cursor = store.get_uso_cursor(path_text_);
    if (!cursor) {
      read_ = std::unexpected(cursor.error());
      return;
    }
    cursor_ = std::move(*cursor);
    if (beside_the_logs) thread_ = std::jthread([this] { read_ = read_opencode(banco_, path_text_, cursor_); });
  }

  // The thread it starts reads this object's members.
  LeituraOpencode(const LeituraOpencode&) = delete;
  LeituraOpencode& operator=(const LeituraOpencode&) = delete;

  const fs::path& banco() const { return banco_; }

  Resultado<LogRead> take() {
    if (thread_.joinable()) thread_.join();
    if (!read_) read_ = read_opencode(banco_, path_text_, cursor_);
    return std::move(*read_);
  }

 private:
  fs::path banco_;
  std::string path_text_;
  std::optional<UsoCursorRow> cursor_;
  std::optional<Resultado<LogRead>> read_;
  std::jthread thread_;  // last: joined before the rest goes
};

// Stored as one more source of the pass, and counted among its files once
// read and stored; a read that finds nothing writes nothing.
void ingest_opencode(LeituraOpencode& opencode, Gravador& gravador, ResumoIngestao& resumo) {
  const Resultado<LogRead> read = opencode.take();
  const std::size_t failures = resumo.erros.size();
  if (!read || !read->records.empty()) store_log(gravador, opencode.banco(), read);
  gravador.confirmar();
  if (resumo.erros.size() == failures) ++resumo.arquivos;
}

}  // namespace

unsigned leitores_de_ingestao() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return std::max(std::thread::hardware_concurrency(), 1u);
  return static_cast<unsigned>(std::max(CPU_COUNT(&allowed), 1));
}

ResumoIngestao ingest_token_usage(store::Store& store, const FontesUso& fontes, unsigned leitores) {
  ResumoIngestao resumo;
  // A first pass commits a journal's worth of pages many times over: its
  // copying back into the file goes on while the next records are stored.
  store::CheckpointParalelo checkpoints(store);
  DeferredIndexes indexes(store);
  {
    std::optional<LeituraOpencode> opencode;
    std::error_code ec;
    if (fs::is_regular_file(fontes.opencode, ec)) opencode.emplace(store, fontes.opencode, leitores > 1);
    Cursores cursores = read_cursors(store);
    Gravador gravador(store, indexes, resumo);
    ingest_logs(cursores, fontes.claude, Fonte::claude, leitores, gravador, resumo);
    store_again_alone(store, Fonte::claude, gravador);
    ingest_logs(cursores, fontes.codex, Fonte::codex, leitores, gravador, resumo);
    store_again_alone(store, Fonte::codex, gravador);
    if (opencode) ingest_opencode(*opencode, gravador, resumo);
  }
  return resumo;
}

}  // namespace morvik::usage
