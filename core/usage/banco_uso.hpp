#pragma once
#include <filesystem>
#include <mutex>
#include <optional>

#include "core/store/store.hpp"
#include "core/usage/fontes.hpp"
#include "core/usage/ingestao.hpp"

namespace morvik::usage {

// The application's own connections to its database for the usage ledger,
// each opened on first use and kept: one for ingestion, one for the report,
// each behind its own lock so a report can read while a pass writes.
class BancoUso {
 public:
  BancoUso(std::filesystem::path caminho, FontesUso fontes)
      : caminho_(std::move(caminho)), fontes_(std::move(fontes)) {}

  const std::filesystem::path& caminho() const { return caminho_; }
  const FontesUso& fontes() const { return fontes_; }

  // Runs `body(Store&)` on the report connection under its lock; the store's
  // error when the connection does not open (the next call tries again).
  template <class Body>
  auto com_conexao_relatorio(Body&& body) -> Resultado<decltype(body(std::declval<store::Store&>()))> {
    std::lock_guard lock(relatorio_mutex_);
    if (!relatorio_) {
      auto opened = store::open_store(caminho_);
      if (!opened) return std::unexpected(opened.error());
      relatorio_.emplace(std::move(*opened));
    }
    return body(*relatorio_);
  }

 private:
  friend std::optional<ResumoIngestao> ingerir_com_banco_de_uso(BancoUso& banco);

  std::filesystem::path caminho_;
  FontesUso fontes_;
  std::mutex ingestao_mutex_;
  std::optional<store::Store> ingestao_;
  std::mutex relatorio_mutex_;
  std::optional<store::Store> relatorio_;
};

// Opens a connection on the database file for ingestion passes. Its commits
// are not flushed to disk one by one: a commit lost to a power failure takes
// its file's read position with it, so the next pass reads those lines again.
Resultado<store::Store> abrir_conexao_ingestao(const std::filesystem::path& caminho);

// One pass on the ingestion connection; none when it does not open (logged,
// and tried again on the next call). Each failed file is logged as a warning.
std::optional<ResumoIngestao> ingerir_com_banco_de_uso(BancoUso& banco);

// A pass unless one is running already (`trava_ingestao` held) or there is no
// handle: then none at once. For the callers that must not wait.
std::optional<ResumoIngestao> ingerir_uso_se_livre(std::mutex& trava_ingestao, BancoUso* banco);

using store::kAlvoLogUso;

}  // namespace morvik::usage
