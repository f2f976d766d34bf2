/*
 * Adds usage records into one running total per source and day. add first resolves the record's
 * source through fonte_of, which looks up the price and billing mode once per source, then finds
 * or creates the day's total and adds tokens, money and weight to it. Both steps try the last
 * entry used before the hash maps. The maps and totals hold pointers into deques, whose elements
 * stay in place as more are appended at the end.
 */
#include "core/usage/somas_dia.hpp"

namespace morvik::usage {

const FonteUso& SomasPorDia::fonte_of(const store::UsoTokenVista& r) {
  if (ultima_fonte_ != nullptr && ultima_fonte_->cwd == r.cwd && ultima_fonte_->modelo == r.modelo &&
      ultima_fonte_->provedor == r.provedor) {
    return *ultima_fonte_;
  }
  std::string texto;
  texto.reserve(r.provedor.size() + r.modelo.size() + r.cwd.size() + 2);
  // The NUL separators keep the parts apart, so "ab" with "c" and "a" with "bc" give different
  // keys.
  texto.append(r.provedor).push_back('\0');
  texto.append(r.modelo).push_back('\0');
  texto.append(r.cwd);
  auto [it, created] = por_texto_.try_emplace(std::move(texto), nullptr);
  if (created) {
    FonteUso& fonte = fontes_.emplace_back();
    fonte.provedor = r.provedor;
    fonte.modelo = r.modelo;
    fonte.cwd = r.cwd;
    fonte.preco = preco_do_modelo(precos_, fonte.modelo);
    // The first configuration of the provider decides; without one, paga_por_uso stays false and
    // reported costs are not added.
    for (const store::UsoConfig& c : configs_) {
      if (c.provedor == fonte.provedor) {
        fonte.paga_por_uso = c.cobranca == "api";
        break;
      }
    }
    fonte.ordem = static_cast<std::uint32_t>(fontes_.size() - 1);
    it->second = &fonte;
  }
  ultima_fonte_ = it->second;
  return *it->second;
}

void SomasPorDia::add(const store::UsoTokenVista& r, date::sys_days dia) {
  const FonteUso& fonte = fonte_of(r);
  if (ultima_soma_ == nullptr || ultima_soma_->fonte != &fonte || ultima_soma_->dia != dia) {
    // The source's place fills the high 32 bits and the day the low 32. The cast to 32 bits
    // unsigned keeps a day before 1970, which is negative, from spilling into the source's half.
    const std::uint64_t chave = (std::uint64_t{fonte.ordem} << 32) |
                                static_cast<std::uint32_t>(dia.time_since_epoch().count());
    auto [it, created] = por_fonte_e_dia_.try_emplace(chave, nullptr);
    if (created) it->second = &somas_.emplace_back(SomaDia{&fonte, dia, {}, 0});
    ultima_soma_ = it->second;
  }
  SomaDia& soma = *ultima_soma_;
  TokensUso& t = soma.linha.tokens;
  t.entrada += r.entrada;
  t.saida += r.saida;
  t.cache_lido += r.cache_lido;
  t.cache_escrito += r.cache_escrito;
  // Prices are per million tokens: 500,000 input tokens at 3 add 1.5.
  if (const store::Preco* p = fonte.preco) {
    soma.linha.equivalente_usd +=
        (static_cast<double>(r.entrada) * p->entrada + static_cast<double>(r.saida) * p->saida +
         static_cast<double>(r.cache_lido) * p->cache_lido + static_cast<double>(r.cache_escrito) * p->cache_escrito) /
        1'000'000.0;
  } else if (r.entrada != 0 || r.saida != 0 || r.cache_lido != 0 || r.cache_escrito != 0) {
    // Tokens without a price leave the amount partial; a record of no tokens
    // (an agent's own notice, under a model name of its own) costs nothing.
    soma.linha.sem_preco = true;
  }
  if (fonte.paga_por_uso && r.custo_informado) soma.linha.exato_usd += *r.custo_informado;
  soma.peso += tokens_ponderados(r);
}

}  // namespace morvik::usage
