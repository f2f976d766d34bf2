#pragma once
// The storing side of an ingestion pass.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/erro.hpp"
#include "core/store/gravacao_uso.hpp"
#include "core/store/store.hpp"
#include "core/usage/ingestao.hpp"

namespace morvik::usage {

// "<path>: <message>", a failed file as a pass lists it.
std::string failure_text(const std::filesystem::path& file, const Erro& erro);

// A pass that starts on an empty ledger stores its records without
// `uso_token`'s indexes (its key index too, where the file has one) and
// builds them once when it ends, however it ends. The indexes go at the first
// records to store, so a pass that finds nothing changes no schema.
class DeferredIndexes {
 public:
  explicit DeferredIndexes(store::Store& store) : store_(store) {}
  DeferredIndexes(const DeferredIndexes&) = delete;
  DeferredIndexes& operator=(const DeferredIndexes&) = delete;
  ~DeferredIndexes();

  bool asked() const { return asked_; }
  // Whether the key index went: until it is back, the pass's one writer
  // tells new keys from stored ones.
  bool key_dropped() const { return dropped_ == store::IndicesRetirados::todos; }
  // Outside any transaction: dropping the indexes takes one of its own.
  void before_storing();

 private:
  store::Store& store_;
  bool asked_ = false;
  store::IndicesRetirados dropped_ = store::IndicesRetirados::nenhum;
};

// Logs stored several to a transaction, each counted in `resumo`, in the
// order given, once the commit that holds it is done. A log fails there by a
// failure of its own only: one that went back with a transaction it shared
// waits in `a_regravar` to be written again alone.
class Gravador {
 public:
  Gravador(store::Store& store, DeferredIndexes& indexes, ResumoIngestao& resumo)
      : gravacao_(store), indexes_(indexes), resumo_(resumo) {}

  // A log that failed before it reached the store.
  void falhou(const std::filesystem::path& file, Erro erro);
  // A log's new records and the read position that covers them.
  void gravar(const std::filesystem::path& file, const std::vector<store::UsoTokenRow>& records,
              const store::UsoCursorRow& next);
  // Commits what was stored, and counts it.
  void confirmar();
  // The logs that went back with a transaction they shared since the last
  // call, in order: nothing of them is stored, their read positions neither.
  std::vector<std::filesystem::path> a_regravar() { return std::exchange(a_regravar_, {}); }

 private:
  struct Pendente {
    std::filesystem::path file;
    std::optional<Erro> erro;  // none: its result comes with the commit
  };

  store::GravacaoUso gravacao_;
  DeferredIndexes& indexes_;
  ResumoIngestao& resumo_;
  std::vector<Pendente> pendentes_;
  std::vector<std::filesystem::path> a_regravar_;
};

}  // namespace morvik::usage
