#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <date/date.h>

#include "core/store/uso_rows.hpp"
#include "core/usage/relatorio.hpp"

namespace morvik::usage {

// Where records come from: one provider, model and working folder.
struct FonteUso {
  std::string provedor;
  std::string modelo;
  std::string cwd;
  const store::Preco* preco = nullptr;  // none when no price fits the model
  bool paga_por_uso = false;            // its reported costs count
  std::uint32_t ordem = 0;              // its place among the sources seen
};

// The records of one source on one local day, added up: tokens, money at list
// price, reported costs, and their weight in the provider's subscription.
struct SomaDia {
  const FonteUso* fonte = nullptr;
  date::sys_days dia;
  LinhaUso linha;  // key and label left empty
  double peso = 0;
};

// Sums records by source and local day as they arrive, so a report over many
// records holds one entry per source and day instead of every record. What
// arrives may be one record or a sum of one source's records: prices are per
// token, so a sum is priced as its records would be, one by one.
class SomasPorDia {
 public:
  SomasPorDia(const std::vector<store::Preco>& precos, const std::vector<store::UsoConfig>& configs)
      : precos_(precos), configs_(configs) {}

  void add(const store::UsoTokenVista& r, date::sys_days dia);
  // In the order each source and day was first seen.
  const std::deque<SomaDia>& resultado() const { return somas_; }

 private:
  const FonteUso& fonte_of(const store::UsoTokenVista& r);

  const std::vector<store::Preco>& precos_;
  const std::vector<store::UsoConfig>& configs_;
  std::deque<FonteUso> fontes_;
  std::unordered_map<std::string, const FonteUso*> por_texto_;
  std::deque<SomaDia> somas_;
  std::unordered_map<std::uint64_t, SomaDia*> por_fonte_e_dia_;
  // Consecutive records mostly share their source and day.
  const FonteUso* ultima_fonte_ = nullptr;
  SomaDia* ultima_soma_ = nullptr;
};

}  // namespace morvik::usage
