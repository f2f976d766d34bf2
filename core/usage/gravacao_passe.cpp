/*
 * Queues each log's outcome while its records wait in a shared transaction, then settles the queue
 * when that transaction is committed. Failures and stored logs share one queue, which keeps the
 * summary's errors in the order the logs were given. The first records to store also trigger the
 * index removal.
 */
#include "core/usage/gravacao_passe.hpp"

#include <utility>

#include "core/base/log.hpp"
#include "core/usage/banco_uso.hpp"
#include "core/usage/fontes.hpp"

namespace morvik::usage {
namespace {

// A transaction's worth of records: it stays within SQLite's page cache.
constexpr std::size_t kRegistrosPorTransacao = 10'000;

}  // namespace

std::string failure_text(const std::filesystem::path& file, const Erro& erro) {
  return texto_do_caminho(file) + ": " + erro.texto;
}

DeferredIndexes::~DeferredIndexes() {
  if (dropped_ == store::IndicesRetirados::nenhum) return;
  if (auto built = store_.restore_uso_token_indexes(); !built) {
    log::warn(kAlvoLogUso, "uso: índices de uso_token não refeitos (a próxima abertura do banco os refaz): {}",
              built.error().texto);
  }
}

void DeferredIndexes::before_storing() {
  if (asked_) return;
  // Set before the attempt, so a failed drop is not tried again in this pass.
  asked_ = true;
  // When they cannot go, the pass only runs slower.
  dropped_ = store_.drop_uso_token_indexes_if_empty().value_or(store::IndicesRetirados::nenhum);
}

void Gravador::falhou(const std::filesystem::path& file, Erro erro) { pendentes_.push_back({file, std::move(erro)}); }

void Gravador::gravar(const std::filesystem::path& file, const std::vector<store::UsoTokenRow>& records,
                      const store::UsoCursorRow& next) {
  // Pending work is committed first because the drop needs a transaction of its own. A log without
  // records skips this but still has its position stored below.
  if (!records.empty() && !indexes_.asked()) {
    confirmar();
    indexes_.before_storing();
    if (indexes_.key_dropped()) gravacao_.chaves_em_memoria();
  }
  gravacao_.gravar(records, {next});
  pendentes_.push_back({file, std::nullopt});
  if (gravacao_.registros_pendentes() >= kRegistrosPorTransacao) confirmar();
}

void Gravador::confirmar() {
  const std::vector<store::FonteGravada> stored = gravacao_.confirmar();
  std::size_t next = 0;
  for (Pendente& p : pendentes_) {
    if (p.erro) {
      resumo_.erros.push_back(failure_text(p.file, *p.erro));
      continue;
    }
    // Only logs handed to gravacao_ have a result, so the index advances past no failure: for
    // stored A, failed B, stored C, C takes stored[1].
    const store::FonteGravada& fonte = stored[next++];
    if (fonte.novos) {
      resumo_.novos += static_cast<std::uint32_t>(*fonte.novos);
    } else if (fonte.com_a_transacao) {
      a_regravar_.push_back(std::move(p.file));
    } else {
      resumo_.erros.push_back(failure_text(p.file, fonte.novos.error()));
    }
  }
  pendentes_.clear();
}

}  // namespace morvik::usage
