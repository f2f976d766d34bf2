#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Rows of the usage-limit and token-usage tables. Instants are the callers'
// integers, stored unconverted: seconds in the limit tables, milliseconds in
// the token tables.
namespace morvik::store {

// The log target of the usage ledger's warnings.
inline constexpr std::string_view kAlvoLogUso = "app_lib::uso";

// One reading of one limit window of one provider.
struct UsoLeituraRow {
  std::string provedor;
  std::string janela;
  std::string rotulo;
  double usado_pct = 0;
  std::optional<std::int64_t> reinicia_em;
  std::uint32_t duracao_min = 0;
  std::int64_t lido_em = 0;

  bool operator==(const UsoLeituraRow&) const = default;
};

// One point of a window's history.
struct UsoLeituraPonto {
  std::int64_t lido_em = 0;
  double usado_pct = 0;
  std::optional<std::int64_t> reinicia_em;

  bool operator==(const UsoLeituraPonto&) const = default;
};

// The key of a warning already given.
struct UsoAvisoChave {
  std::string provedor;
  std::string janela;
  std::string limite;
  std::optional<std::int64_t> reinicia_em;

  bool operator==(const UsoAvisoChave&) const = default;
};

struct UsoAvisoRow {
  std::string provedor;
  std::string janela;
  std::string limite;
  std::optional<std::int64_t> reinicia_em;
  std::int64_t avisado_em = 0;

  bool operator==(const UsoAvisoRow&) const = default;
};

struct UsoPlanoRow {
  std::string provedor;
  std::string plano;
  std::int64_t lido_em = 0;

  bool operator==(const UsoPlanoRow&) const = default;
};

// One model response's token usage read from an agent's logs.
struct UsoTokenRow {
  std::string chave;
  std::string fonte;
  std::string provedor;
  std::string modelo;
  std::string cwd;
  std::int64_t quando = 0;
  std::int64_t entrada = 0;
  std::int64_t saida = 0;
  std::int64_t cache_lido = 0;
  std::int64_t cache_escrito = 0;
  std::optional<double> custo_informado;

  bool operator==(const UsoTokenRow&) const = default;
};

// What a report reads of one record, without copying it: the texts point into
// the row being read and last only until the visitor returns.
struct UsoTokenVista {
  std::string_view provedor;
  std::string_view modelo;
  std::string_view cwd;
  std::int64_t quando = 0;
  std::int64_t entrada = 0;
  std::int64_t saida = 0;
  std::int64_t cache_lido = 0;
  std::int64_t cache_escrito = 0;
  std::optional<double> custo_informado;
};

// Token counts of many records added up, as floating-point totals that never overflow.
struct UsoTokenTotais {
  double entrada = 0;
  double saida = 0;
  double cache_lido = 0;
  double cache_escrito = 0;
};

// Which of `uso_token`'s indexes a bulk load into the empty table took away.
enum class IndicesRetirados {
  nenhum,       // the table holds records: every index stays
  secundarios,  // the key index stays, or another pass took it away (and tells keys apart itself)
  todos,        // the key index went too
};

// How far the ingestion has read one source.
struct UsoCursorRow {
  std::string arquivo;
  std::int64_t offset = 0;
  std::int64_t tamanho = 0;
  std::int64_t mtime = 0;
  std::optional<std::string> contexto;

  bool operator==(const UsoCursorRow&) const = default;
};

// The price of one model, US dollars per million tokens of each kind.
struct Preco {
  std::string modelo;
  double entrada = 0;
  double saida = 0;
  double cache_lido = 0;
  double cache_escrito = 0;
  std::int64_t atualizado_em = 0;

  bool operator==(const Preco&) const = default;
};

// The billing configuration of one provider.
struct UsoConfig {
  std::string provedor;
  std::string cobranca;  // "assinatura" or "api"
  std::optional<double> mensalidade;
  double limite_maestro = 0;

  bool operator==(const UsoConfig&) const = default;
};

}  // namespace morvik::store
