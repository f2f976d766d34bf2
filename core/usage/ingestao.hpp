#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/json.hpp"
#include "core/store/store.hpp"
#include "core/usage/fontes.hpp"

namespace morvik::usage {

// Threads that read logs during a pass: one per processor the process may run on.
unsigned leitores_de_ingestao();

// The result of one ingestion pass.
struct ResumoIngestao {
  std::uint32_t novos = 0;         // record keys stored for the first time
  std::uint32_t arquivos = 0;      // log files found, plus the OpenCode database when read
  std::vector<std::string> erros;  // "<path>: <message>", one per failed file

  bool operator==(const ResumoIngestao&) const = default;
};

// Copies what the agents recorded since the last pass into `uso_token`, each
// file's records with its new read position, committed together (several
// files to an immediate transaction), so a file's position never passes
// records that were not stored. Unchanged files (same size and modification
// time) are not opened. Never fails as a whole: each failure stays with its
// file, in `erros`, and a log that went back with a transaction it shared
// through no failure of its own is read again and stored alone. Logs are read
// on up to `leitores` threads, OpenCode's database on one more beside them,
// and stored by the calling one, in the same order and with the same rows as
// with one.
ResumoIngestao ingest_token_usage(store::Store& store, const FontesUso& fontes,
                                  unsigned leitores = leitores_de_ingestao());

// The last 3,600,000 ms before the OpenCode mark are asked for again on every
// pass: messages still being written there get their final counts.
inline constexpr std::int64_t kJanelaReleituraOpencode = 3'600'000;

}  // namespace morvik::usage

template <>
struct morvik::json::Record<morvik::usage::ResumoIngestao> {
  static constexpr std::string_view name = "ResumoIngestao";
  static constexpr auto fields = std::tuple{
      required("novos", &usage::ResumoIngestao::novos),
      required("arquivos", &usage::ResumoIngestao::arquivos),
      required("erros", &usage::ResumoIngestao::erros),
  };
};
