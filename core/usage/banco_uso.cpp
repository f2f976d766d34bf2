#include "core/usage/banco_uso.hpp"

#include <sqlite3.h>

#include "core/base/log.hpp"

namespace morvik::usage {

Resultado<store::Store> abrir_conexao_ingestao(const std::filesystem::path& caminho) {
  auto opened = store::open_store(caminho);
  if (!opened) return opened;
  // With the write-ahead journal the database stays whole either way; only
  // the flush of each file's commit is skipped. A first pass commits
  // thousands of files: the journal is copied back every 40 MB instead of
  // every 4 MB, so a page changed by many commits is copied fewer times
  // (the journal goes when the last connection closes). Each file is written
  // under a savepoint of its own, whose journal (and the sort that builds an
  // index) stays in memory instead of going through a temporary file.
  if (sqlite3_exec(opened->connection(),
                   "PRAGMA synchronous = NORMAL; PRAGMA wal_autocheckpoint = 10000; PRAGMA temp_store = MEMORY",
                   nullptr, nullptr, nullptr) != SQLITE_OK) {
    return falha(sqlite3_errmsg(opened->connection()));
  }
  return opened;
}

std::optional<ResumoIngestao> ingerir_com_banco_de_uso(BancoUso& banco) {
  std::optional<ResumoIngestao> resumo;
  {
    std::lock_guard lock(banco.ingestao_mutex_);
    if (!banco.ingestao_) {
      auto opened = abrir_conexao_ingestao(banco.caminho_);
      if (!opened) {
        log::warn(kAlvoLogUso, "uso: banco não abriu para ingerir: {}", opened.error().texto);
        return std::nullopt;
      }
      banco.ingestao_.emplace(std::move(*opened));
    }
    resumo = ingest_token_usage(*banco.ingestao_, banco.fontes_);
  }
  for (const std::string& erro : resumo->erros) log::warn(kAlvoLogUso, "uso: ingestão: {}", erro);
  return resumo;
}

std::optional<ResumoIngestao> ingerir_uso_se_livre(std::mutex& trava_ingestao, BancoUso* banco) {
  if (banco == nullptr) return std::nullopt;
  std::unique_lock lock(trava_ingestao, std::try_to_lock);
  if (!lock.owns_lock()) return std::nullopt;
  return ingerir_com_banco_de_uso(*banco);
}

}  // namespace morvik::usage
