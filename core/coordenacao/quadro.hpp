#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "core/base/erro.hpp"
#include "core/base/json_record.hpp"
#include "core/base/pasta_guardada.hpp"

namespace morvik::coordenacao {

// A shared resource the mission's plan declares.
struct RecursoQ {
  std::string nome;
  std::string descricao;
  std::uint64_t simultaneas = 0;

  bool operator==(const RecursoQ&) const = default;
};

// A task as the board shows it; times are whole seconds since the epoch.
struct TarefaQ {
  std::uint32_t id = 0;
  std::string titulo;
  std::string estado;
  std::int64_t desde = 0;
  std::optional<std::string> esperando_recurso;

  bool operator==(const TarefaQ&) const = default;
};

// A notice from the mission's author.
struct AvisoQ {
  std::int64_t em = 0;
  std::string texto;

  bool operator==(const AvisoQ&) const = default;
};

// The mission board, `quadro.json`, written by the application and read by
// the mission's agents.
struct Quadro {
  std::int64_t missao = 0;
  std::int64_t atualizado_em = 0;
  std::vector<RecursoQ> recursos;
  std::vector<TarefaQ> tarefas;
  std::vector<AvisoQ> avisos;

  bool operator==(const Quadro&) const = default;
};

// What reading a board gives: the board with its texts cleaned, no file, a
// file that cannot be used (unreadable, not a board, or another mission's),
// or a link on the way, refused with a text naming it.
struct QuadroAusente {};
struct QuadroIlegivel {};
struct QuadroRecusado {
  std::string texto;
};
using LeituraQuadro = std::variant<Quadro, QuadroAusente, QuadroIlegivel, QuadroRecusado>;

// Where <projeto>/.morvik/missoes/<missao> lies; its files are reached
// through abrir_pasta_da_missao.
std::filesystem::path pasta_da_missao(const std::filesystem::path& projeto, std::int64_t missao);

// The board's exact file form: two-space indentation, no final line feed.
std::string quadro_para_texto(const Quadro& quadro);

// Replaces quadro.json in the mission's folder whole, so a reader sees the old
// board or the new one. Writes of this process run one at a time.
Resultado<void> gravar_quadro(const PastaGuardada& pasta_da_missao, const Quadro& quadro);
// The same in the folder of the board's own mission, created when missing.
Resultado<void> gravar_quadro(const std::filesystem::path& projeto, const Quadro& quadro);

LeituraQuadro ler_quadro(const PastaGuardada& pasta_da_missao, std::int64_t missao);
LeituraQuadro ler_quadro(const std::filesystem::path& projeto, std::int64_t missao);

}  // namespace morvik::coordenacao

template <>
struct morvik::json::Record<morvik::coordenacao::RecursoQ> {
  using T = morvik::coordenacao::RecursoQ;
  static constexpr std::string_view name = "RecursoQ";
  static constexpr auto fields = std::tuple{
      json::required("nome", &T::nome),
      json::required("descricao", &T::descricao),
      json::required("simultaneas", &T::simultaneas),
  };
};

template <>
struct morvik::json::Record<morvik::coordenacao::TarefaQ> {
  using T = morvik::coordenacao::TarefaQ;
  static constexpr std::string_view name = "TarefaQ";
  static constexpr auto fields = std::tuple{
      json::required("id", &T::id),
      json::required("titulo", &T::titulo),
      json::required("estado", &T::estado),
      json::required("desde", &T::desde),
      json::optional("esperando_recurso", &T::esperando_recurso),
  };
};

template <>
struct morvik::json::Record<morvik::coordenacao::AvisoQ> {
  using T = morvik::coordenacao::AvisoQ;
  static constexpr std::string_view name = "AvisoQ";
  static constexpr auto fields = std::tuple{
      json::required("em", &T::em),
      json::required("texto", &T::texto),
  };
};

template <>
struct morvik::json::Record<morvik::coordenacao::Quadro> {
  using T = morvik::coordenacao::Quadro;
  static constexpr std::string_view name = "Quadro";
  static constexpr auto fields = std::tuple{
      json::required("missao", &T::missao),      json::required("atualizado_em", &T::atualizado_em),
      json::defaulted("recursos", &T::recursos), json::defaulted("tarefas", &T::tarefas),
      json::defaulted("avisos", &T::avisos),
  };
};
