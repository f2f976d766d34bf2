#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/base/clock.hpp"
#include "core/base/json.hpp"
#include "core/store/store.hpp"

namespace morvik::usage {

enum class Agrupar { projeto, missao, tarefa, modelo, dia };

// Which records a report covers and how it groups them. Instants in ms, both
// bounds inclusive.
struct Filtro {
  std::int64_t de = 0;
  std::int64_t ate = 0;
  Agrupar agrupar = Agrupar::projeto;
  std::optional<std::string> provedor;
  std::optional<std::int64_t> missao;
  std::optional<std::int64_t> projeto;
};

struct TokensUso {
  std::int64_t entrada = 0;
  std::int64_t saida = 0;
  std::int64_t cache_lido = 0;
  std::int64_t cache_escrito = 0;

  bool operator==(const TokensUso&) const = default;
};

// One group of the report; money in US dollars.
struct LinhaUso {
  std::string rotulo;
  std::string chave;
  TokensUso tokens;
  double equivalente_usd = 0;  // the tokens at list price
  double exato_usd = 0;        // costs reported by pay-per-use agents
  double rateio_usd = 0;       // share of the monthly subscriptions
  bool sem_preco = false;      // some record found no price

  bool operator==(const LinhaUso&) const = default;
};

struct RelatorioUso {
  std::vector<LinhaUso> linhas;  // ascending byte order of chave
  LinhaUso total;
  double cotacao = 0;  // dollars to reais, as stored

  bool operator==(const RelatorioUso&) const = default;
};

// A record's weight in its provider's subscription: input, output and cache
// writes count whole, cache reads one tenth.
double tokens_ponderados(const store::UsoTokenVista& r);

// The price of `modelo`: an exact match, else the longest price name that is
// a prefix of it (the later of equals); none otherwise. `precos` in name order.
const store::Preco* preco_do_modelo(const std::vector<store::Preco>& precos, std::string_view modelo);

// Reads only. Local days and months are those of the machine's time zone;
// `clock` stands in where a local time does not exist.
Resultado<RelatorioUso> usage_report(store::Store& store, const Filtro& filtro, const Clock& clock = system_clock());

}  // namespace morvik::usage

template <>
struct morvik::json::Enum<morvik::usage::Agrupar> {
  static constexpr std::string_view name = "Agrupar";
  static constexpr std::array<EnumName<usage::Agrupar>, 5> names{{
      {"projeto", usage::Agrupar::projeto},
      {"missao", usage::Agrupar::missao},
      {"tarefa", usage::Agrupar::tarefa},
      {"modelo", usage::Agrupar::modelo},
      {"dia", usage::Agrupar::dia},
  }};
};

template <>
struct morvik::json::Record<morvik::usage::Filtro> {
  static constexpr std::string_view name = "Filtro";
  static constexpr auto fields = std::tuple{
      required("de", &usage::Filtro::de),           required("ate", &usage::Filtro::ate),
      required("agrupar", &usage::Filtro::agrupar), optional("provedor", &usage::Filtro::provedor),
      optional("missao", &usage::Filtro::missao),   optional("projeto", &usage::Filtro::projeto),
  };
};

template <>
struct morvik::json::Record<morvik::usage::TokensUso> {
  static constexpr std::string_view name = "TokensUso";
  static constexpr auto fields = std::tuple{
      required("entrada", &usage::TokensUso::entrada),
      required("saida", &usage::TokensUso::saida),
      required("cache_lido", &usage::TokensUso::cache_lido),
      required("cache_escrito", &usage::TokensUso::cache_escrito),
  };
};

template <>
struct morvik::json::Record<morvik::usage::LinhaUso> {
  static constexpr std::string_view name = "LinhaUso";
  static constexpr auto fields = std::tuple{
      required("rotulo", &usage::LinhaUso::rotulo),
      required("chave", &usage::LinhaUso::chave),
      required("tokens", &usage::LinhaUso::tokens),
      required("equivalente_usd", &usage::LinhaUso::equivalente_usd),
      required("exato_usd", &usage::LinhaUso::exato_usd),
      required("rateio_usd", &usage::LinhaUso::rateio_usd),
      required("sem_preco", &usage::LinhaUso::sem_preco),
  };
};

template <>
struct morvik::json::Record<morvik::usage::RelatorioUso> {
  static constexpr std::string_view name = "RelatorioUso";
  static constexpr auto fields = std::tuple{
      required("linhas", &usage::RelatorioUso::linhas),
      required("total", &usage::RelatorioUso::total),
      required("cotacao", &usage::RelatorioUso::cotacao),
  };
};
