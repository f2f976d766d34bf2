#include "core/usage/ingestao.hpp"

#include <sched.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "core/store/checkpoint_paralelo.hpp"
#include "core/usage/em_ordem.hpp"
#include "core/usage/gravacao_passe.hpp"
#include "core/usage/leitor_opencode.hpp"
#include "core/usage/leitura_log.hpp"

namespace morvik::usage {
namespace {

namespace fs = std::filesystem;
using store::UsoCursorRow;
using store::UsoTokenRow;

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
  const auto files = fonte == Fonte::claude ? listar_logs(folder, kNiveisClaude, e_log_claude)
                                            : listar_logs(folder, kNiveisCodex, e_log_codex);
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
