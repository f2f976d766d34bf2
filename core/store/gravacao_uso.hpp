#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/store/store.hpp"

namespace morvik::store {

// What became of one source at its transaction's end.
struct FonteGravada {
  // Its keys stored for the first time, or the error that kept it out.
  StoreResult<std::uint64_t> novos;
  // Kept out by no failure of its own: it shared a transaction that another
  // source's failure or the commit took back. Written again in a
  // transaction of its own, it may well go in.
  bool com_a_transacao = false;
};

// Writes the token records and read positions of many sources (log files) on
// one connection, through statements prepared once. Each source goes in whole
// or not at all; several share one immediate transaction, and none is stored
// before `confirmar` commits it, so a read position never passes records that
// were not stored.
class GravacaoUso {
 public:
  explicit GravacaoUso(Store& store);
  GravacaoUso(const GravacaoUso&) = delete;
  GravacaoUso& operator=(const GravacaoUso&) = delete;
  // Rolls back what was not confirmed.
  ~GravacaoUso();

  // One source, in the transaction the first source since the last
  // confirmation began.
  void gravar(const std::vector<UsoTokenRow>& tokens, const std::vector<UsoCursorRow>& cursores);
  // From the next source on, new keys are told from stored ones in memory,
  // not by `uso_token`'s key index, which this object's connection took away
  // (see `drop_uso_token_indexes_if_empty`) from a table that held no record.
  // A transaction that finds a record this object did not store (another
  // connection writes too), or a million keys held, builds the index first
  // and leaves the keys to it. Without this, a transaction that finds the key
  // index away builds it first, or writes nothing.
  void chaves_em_memoria();
  // Records of the sources written and not yet confirmed.
  std::size_t registros_pendentes() const;
  // Commits, and answers for each source written since the last
  // confirmation, in order, what became of it. A commit that fails stores
  // none of them; it fails a source by itself only when that source was
  // alone in the transaction.
  std::vector<FonteGravada> confirmar();

 private:
  struct Estado;
  std::unique_ptr<Estado> estado_;
};

}  // namespace morvik::store
