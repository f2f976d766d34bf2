#pragma once
// What the user interface shows of the providers' limits: one record per
// provider with its status, plan and windows, and the small texts the limits
// list, the tray, the alerts and the status bar share. Pure functions of their
// inputs and the UI language in force.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/json.hpp"
#include "core/store/uso_rows.hpp"
#include "core/usage/monitor.hpp"

namespace morvik::usage {

struct EstadoMedidor {
  enum class Tipo { ok, deslogada, nao_instalado, pasta_nao_confiavel, falhou, sem_medidor, sem_limites };
  Tipo tipo = Tipo::sem_medidor;
  bool tela_desconhecida = false;  // only for falhou
  std::optional<std::string> versao;

  bool operator==(const EstadoMedidor&) const = default;
};

struct JanelaUso {
  std::string id;
  std::string rotulo;
  double usado_pct = 0;
  double restante_pct = 100;
  std::optional<std::string> renova_em;
  bool sem_uso_desde_renovacao = false;
  std::optional<std::string> ritmo;

  bool operator==(const JanelaUso&) const = default;
};

struct LimiteProvedor {
  std::string provedor;
  std::string nome;
  EstadoMedidor estado;
  std::optional<std::string> plano;
  std::vector<JanelaUso> janelas;
  std::optional<std::int64_t> menor_renovacao_s;
  std::optional<std::string> renova_compacto;
  std::optional<double> restante_pct_apertado;
  std::int64_t lido_em = 0;
  bool desatualizada = false;

  bool operator==(const LimiteProvedor&) const = default;
};

// The states of claude, codex and antigravity that exist, in that order, then
// OpenCode, which has no meter.
std::vector<LimiteProvedor> montar_lista_limites(const std::vector<EstadoProvedor>& estados,
                                                 const std::vector<store::UsoPlanoRow>& planos, std::int64_t agora);
LimiteProvedor montar_estado_provedor(const EstadoProvedor& estado, const std::vector<store::UsoPlanoRow>& planos,
                                      std::int64_t agora);
JanelaUso texto_janela(const JanelaLida& janela, std::int64_t agora);

std::string rotulo_janela(std::string_view id, std::string_view rotulo);
std::string traduzir_rotulo_grupo(std::string_view rotulo);
// "agora"/"now" under a minute, else "1d3h", "2h15m", "45m".
std::string texto_renovacao_compacto(std::int64_t segundos);
// The weekly pace and, when it would run out before the reset, when.
std::optional<std::string> ritmo_janela(const JanelaLida& janela, std::int64_t agora);
std::string texto_ritmo_semanal(double projetado_pct);
std::string texto_esgota_no_ritmo(std::int64_t segundos);

// The compact JSON of a display list.
std::string json_lista_limites(const std::vector<LimiteProvedor>& lista);

}  // namespace morvik::usage

template <>
struct morvik::json::Codec<morvik::usage::EstadoMedidor> {
  static void write(Writer& w, const usage::EstadoMedidor& v);
  static std::string ts(TiposTs& tipos);
};

template <>
struct morvik::json::Record<morvik::usage::JanelaUso> {
  using T = morvik::usage::JanelaUso;
  static constexpr std::string_view name = "JanelaUso";
  static constexpr auto fields = std::tuple{
      json::required("id", &T::id),
      json::required("rotulo", &T::rotulo),
      json::required("usado_pct", &T::usado_pct),
      json::required("restante_pct", &T::restante_pct),
      json::required("renova_em", &T::renova_em),
      json::required("sem_uso_desde_renovacao", &T::sem_uso_desde_renovacao),
      json::required("ritmo", &T::ritmo),
  };
};

template <>
struct morvik::json::Record<morvik::usage::LimiteProvedor> {
  using T = morvik::usage::LimiteProvedor;
  static constexpr std::string_view name = "LimiteProvedor";
  static constexpr auto fields = std::tuple{
      json::required("provedor", &T::provedor),
      json::required("nome", &T::nome),
      json::required("estado", &T::estado),
      json::required("plano", &T::plano),
      json::required("janelas", &T::janelas),
      json::required("menor_renovacao_s", &T::menor_renovacao_s),
      json::required("renova_compacto", &T::renova_compacto),
      json::required("restante_pct_apertado", &T::restante_pct_apertado),
      json::required("lido_em", &T::lido_em),
      json::required("desatualizada", &T::desatualizada),
  };
};
