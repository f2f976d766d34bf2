#include "core/usage/ingestao.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "core/base/erro_texto.hpp"
#include "core/base/idioma.hpp"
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

Erro system_error_now() { return Erro{erro_io_para_texto(std::error_code(errno, std::system_category()))}; }

Resultado<Metadata> read_metadata(const fs::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return std::unexpected(system_error_now());
  if (info.st_mtim.tv_sec < 0) return falha(tr("data de modificação anterior a 1970", "modification time before 1970"));
  return Metadata{static_cast<std::int64_t>(info.st_size),
                  static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000};
}

class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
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
  OpenFile fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(system_error_now());
  ContextoCodex contexto;
  auto read = ler_linhas_completas(
      fd.get(),
      [&](std::string_view text) { contexto.linhas += ler_tokens_codex(text, path_text, contexto).linhas; },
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

// One log file: its new records and read position committed together.
Resultado<std::uint64_t> ingest_log(store::Store& store, const fs::path& file, Fonte fonte) {
  const std::string path_text = texto_do_caminho(file);
  auto cursor = store.get_uso_cursor(path_text);
  if (!cursor) return std::unexpected(cursor.error());
  auto meta = read_metadata(file);
  if (!meta) return std::unexpected(meta.error());
  const std::optional<UsoCursorRow>& known = *cursor;
  if (known && meta->size == known->tamanho && meta->mtime_ms == known->mtime) return 0;

  std::int64_t start = 0;
  if (known && meta->mtime_ms >= known->mtime && meta->size >= known->offset) start = known->offset;

  std::optional<ContextoCodex> contexto;
  if (fonte == Fonte::codex) {
    if (start == 0) {
      contexto.emplace();
    } else if (known->contexto) {
      if (auto stored = ler_contexto_codex(*known->contexto)) contexto = std::move(*stored);
    }
    if (!contexto) {
      auto rebuilt = rebuild_context(file, path_text, start);
      if (!rebuilt) return std::unexpected(rebuilt.error());
      contexto = std::move(*rebuilt);
    }
  }

  OpenFile fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(system_error_now());
  if (auto moved = seek(fd.get(), start); !moved) return std::unexpected(moved.error());
  std::vector<UsoTokenRow> records;
  auto consumed = ler_linhas_completas(fd.get(), [&](std::string_view text) {
    std::vector<UsoTokenRow> found;
    if (fonte == Fonte::claude) {
      found = ler_tokens_claude(text);
    } else {
      LeituraCodex read = ler_tokens_codex(text, path_text, *contexto);
      contexto->linhas += read.linhas;
      found = std::move(read.registros);
    }
    if (records.empty()) {
      records = std::move(found);
    } else {
      records.insert(records.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    }
  });
  if (!consumed) return std::unexpected(consumed.error());
  keep_last_per_key(records);

  UsoCursorRow next{path_text, start + static_cast<std::int64_t>(*consumed), meta->size, meta->mtime_ms, std::nullopt};
  if (contexto) next.contexto = escrever_contexto_codex(*contexto);
  return store.ingest_uso_tokens(records, {next});
}

std::string failure_text(const fs::path& file, const Erro& erro) { return texto_do_caminho(file) + ": " + erro.texto; }

void ingest_logs(store::Store& store, const fs::path& folder, Fonte fonte, ResumoIngestao& resumo) {
  const auto files = listar_logs(folder, fonte == Fonte::claude ? e_log_claude : e_log_codex);
  for (const fs::path& file : files) {
    ++resumo.arquivos;
    auto novos = ingest_log(store, file, fonte);
    if (novos) {
      resumo.novos += static_cast<std::uint32_t>(*novos);
    } else {
      resumo.erros.push_back(failure_text(file, novos.error()));
    }
  }
}

Resultado<std::uint64_t> ingest_opencode(store::Store& store, const fs::path& banco) {
  const std::string path_text = texto_do_caminho(banco);
  auto cursor = store.get_uso_cursor(path_text);
  if (!cursor) return std::unexpected(cursor.error());
  const std::int64_t old_mark = *cursor ? (*cursor)->offset : 0;
  const std::int64_t since = (*cursor ? old_mark : 0) - kJanelaReleituraOpencode;
  auto records = ler_tokens_opencode(banco, since);
  if (!records) return std::unexpected(records.error());
  if (records->empty()) return store.ingest_uso_tokens({}, {});
  std::int64_t mark = records->front().quando;
  for (const UsoTokenRow& r : *records) mark = std::max(mark, r.quando);
  if (*cursor) mark = std::max(mark, old_mark);
  return store.ingest_uso_tokens(*records, {UsoCursorRow{path_text, mark, 0, 0, std::nullopt}});
}

}  // namespace

ResumoIngestao ingest_token_usage(store::Store& store, const FontesUso& fontes) {
  ResumoIngestao resumo;
  ingest_logs(store, fontes.claude, Fonte::claude, resumo);
  ingest_logs(store, fontes.codex, Fonte::codex, resumo);
  std::error_code ec;
  if (fs::is_regular_file(fontes.opencode, ec)) {
    auto novos = ingest_opencode(store, fontes.opencode);
    if (novos) {
      resumo.novos += static_cast<std::uint32_t>(*novos);
      ++resumo.arquivos;
    } else {
      resumo.erros.push_back(failure_text(fontes.opencode, novos.error()));
    }
  }
  return resumo;
}

}  // namespace morvik::usage
