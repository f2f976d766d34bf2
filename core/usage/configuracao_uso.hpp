#pragma once
// The JSON forms of the usage settings the UI reads and saves: a model's
// price and a provider's billing, as objects or as arrays of their fields.
#include "core/base/json.hpp"
#include "core/store/uso_rows.hpp"

template <>
struct morvik::json::Record<morvik::store::Preco> {
  using T = morvik::store::Preco;
  static constexpr std::string_view name = "Preco";
  static constexpr auto fields = std::tuple{
      json::required("modelo", &T::modelo),
      json::required("entrada", &T::entrada),
      json::required("saida", &T::saida),
      json::required("cache_lido", &T::cache_lido),
      json::required("cache_escrito", &T::cache_escrito),
      json::required("atualizado_em", &T::atualizado_em),
  };
};

template <>
struct morvik::json::Record<morvik::store::UsoConfig> {
  using T = morvik::store::UsoConfig;
  static constexpr std::string_view name = "UsoConfig";
  static constexpr auto fields = std::tuple{
      json::required("provedor", &T::provedor),
      json::required("cobranca", &T::cobranca),
      json::optional("mensalidade", &T::mensalidade),
      json::required("limite_maestro", &T::limite_maestro),
  };
};
