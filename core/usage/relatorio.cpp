/*
 * Builds the usage report: token counts, list-price value, reported costs and subscription shares,
 * grouped by project, mission, task, model or day. Token sums from the store are gathered per
 * source and local day, placed in a project or mission by their folder, filtered, and added to
 * groups under a text key. The same pass records each group's weight per provider and month. Those
 * weights divide the monthly fees, which has to happen before the groups are added into the total.
 */
#include "core/usage/relatorio.hpp"

#include <fmt/format.h>

#include <map>
#include <unordered_map>

#include "core/base/idioma.hpp"
#include "core/base/utf8_prefix.hpp"
#include "core/usage/lugar.hpp"
#include "core/usage/somas_dia.hpp"
#include "core/usage/zona.hpp"

namespace morvik::usage {
namespace {

// (provider, local year, local month): one subscription month.
struct MonthKey {
  std::string provedor;
  int year = 0;
  unsigned month = 0;

  bool operator==(const MonthKey&) const = default;
};

// One group's part in one subscription month. A group can span several months and providers, and
// each such part is divided by its own month's total.
struct WeightKey {
  MonthKey month;
  std::string chave;

  bool operator==(const WeightKey&) const = default;
};

struct MonthKeyHash {
  std::size_t operator()(const MonthKey& k) const {
    // Months stay below 13, so year * 13 + month differs for every year and month: December 2024
    // gives 26324, January 2025 gives 26326.
    return std::hash<std::string>{}(k.provedor) ^ (std::hash<int>{}(k.year * 13 + static_cast<int>(k.month)) << 1);
  }
};
struct WeightKeyHash {
  std::size_t operator()(const WeightKey& k) const {
    return MonthKeyHash{}(k.month) ^ (std::hash<std::string>{}(k.chave) << 1);
  }
};

// Built on each call, so the label follows a change of language between two reports.
std::string fora() { return std::string(tr("fora do Morvik", "outside Morvik")); }

struct Lookups {
  std::unordered_map<std::int64_t, std::string> projeto_nome;
  std::unordered_map<std::int64_t, std::string> pedido;
  std::map<std::pair<std::int64_t, std::uint32_t>, std::string> titulo;
};

// The key decides which records share a group and how groups are ordered; the label is only shown.
// Whatever has no place under the chosen grouping gets the key "fora", which sorts after the
// numeric ids because 'f' follows the digits.
std::pair<std::string, std::string> key_and_label(Agrupar agrupar, const LugarPasta& lugar, std::string_view modelo,
                                                  const Lookups& l, const date::year_month_day& dia) {
  switch (agrupar) {
    case Agrupar::projeto: {
      if (!lugar.projeto) return {"fora", fora()};
      const auto it = l.projeto_nome.find(*lugar.projeto);
      return {std::to_string(*lugar.projeto),
              it != l.projeto_nome.end() ? it->second : fmt::format("#{}", *lugar.projeto)};
    }
    case Agrupar::missao: {
      if (!lugar.missao) return {"fora", fora()};
      const auto it = l.pedido.find(*lugar.missao);
      const std::string_view pedido = it != l.pedido.end() ? std::string_view(it->second) : std::string_view{};
      // The cut counts code points, not bytes, so a request with accented letters is never split
      // inside one.
      return {std::to_string(*lugar.missao), fmt::format("#{} {}", *lugar.missao, first_code_points(pedido, 60))};
    }
    case Agrupar::tarefa: {
      if (!lugar.missao || !lugar.tarefa) return {"fora", fora()};
      const auto it = l.titulo.find({*lugar.missao, *lugar.tarefa});
      const std::string_view titulo = it != l.titulo.end() ? std::string_view(it->second) : std::string_view{};
      return {fmt::format("{}/{}", *lugar.missao, *lugar.tarefa),
              fmt::format("#{}/{} {}", *lugar.missao, *lugar.tarefa, titulo)};
    }
    case Agrupar::modelo: return {std::string(modelo), std::string(modelo)};
    case Agrupar::dia: {
      // Zero padding makes the byte order of the keys the order of the dates.
      std::string text = fmt::format("{:04}-{:02}-{:02}", static_cast<int>(dia.year()),
                                     static_cast<unsigned>(dia.month()), static_cast<unsigned>(dia.day()));
      return {text, text};
    }
  }
  return {"fora", fora()};
}

const store::UsoConfig* config_of(const std::vector<store::UsoConfig>& configs, std::string_view provedor) {
  for (const store::UsoConfig& c : configs) {
    if (c.provedor == provedor) return &c;
  }
  return nullptr;
}

// Adds the figures only; the label and key of `to` stay as they are. One unpriced part marks the
// whole sum as unpriced.
void add_line(LinhaUso& to, const LinhaUso& from) {
  to.tokens.entrada += from.tokens.entrada;
  to.tokens.saida += from.tokens.saida;
  to.tokens.cache_lido += from.tokens.cache_lido;
  to.tokens.cache_escrito += from.tokens.cache_escrito;
  to.equivalente_usd += from.equivalente_usd;
  to.exato_usd += from.exato_usd;
  to.rateio_usd += from.rateio_usd;
  to.sem_preco = to.sem_preco || from.sem_preco;
}

}  // namespace

double tokens_ponderados(const store::UsoTokenVista& r) {
  // For example, 150 input tokens and 1000 cache reads weigh 150 + 0.1 * 1000 = 250.
  return static_cast<double>(r.entrada) + static_cast<double>(r.saida) + static_cast<double>(r.cache_escrito) +
         0.1 * static_cast<double>(r.cache_lido);
}

const store::Preco* preco_do_modelo(const std::vector<store::Preco>& precos, std::string_view modelo) {
  for (const store::Preco& p : precos) {
    if (p.modelo == modelo) return &p;
  }
  // With the names a, ab and abcd, the model abc gets ab: abcd is longer but not a prefix of it.
  // The result points into `precos` and is valid only as long as that vector is unchanged.
  const store::Preco* best = nullptr;
  for (const store::Preco& p : precos) {
    if (modelo.starts_with(p.modelo) && (best == nullptr || p.modelo.size() >= best->modelo.size())) best = &p;
  }
  return best;
}

// Any store call that fails ends the report with its error; no partial report is returned.
Resultado<RelatorioUso> usage_report(store::Store& store, const Filtro& filtro, const Clock& clock) {
  auto worktrees = store.list_task_worktrees();
  if (!worktrees) return std::unexpected(worktrees.error());
  auto projetos = store.list_projects();
  if (!projetos) return std::unexpected(projetos.error());
  auto precos = store.list_precos();
  if (!precos) return std::unexpected(precos.error());
  auto configs = store.list_uso_config();
  if (!configs) return std::unexpected(configs.error());
  auto cotacao = store.get_cotacao_usd_brl();
  if (!cotacao) return std::unexpected(cotacao.error());
  auto pedidos = store.list_mission_pedidos();
  if (!pedidos) return std::unexpected(pedidos.error());

  Lookups lookups;
  for (const store::ProjectRef& p : *projetos) lookups.projeto_nome.try_emplace(p.id, p.name);
  for (const store::MissionPedido& m : *pedidos) lookups.pedido.try_emplace(m.id, m.pedido);
  for (const store::TaskWorktreeRow& t : *worktrees) lookups.titulo.try_emplace({t.mission_id, t.id}, t.titulo);

  // The records come summed per source and quarter of an hour and are
  // summed again per source and local day; only those sums are placed,
  // labelled and priced afterwards. A quarter that a local midnight cuts
  // (a zone whose offset is not whole quarters) is read record by record.
  const date::time_zone* zona = zona_local();
  const std::int64_t agora = clock.unix_millis();
  SomasPorDia somas(*precos, *configs);
  DiasLocais dias(zona, agora);
  std::vector<std::pair<std::int64_t, std::int64_t>> cut_quarters;
  const std::optional<std::string_view> provedor = filtro.provedor ? std::optional<std::string_view>(*filtro.provedor)
                                                                   : std::nullopt;
  auto visited = store.visit_uso_token_somas(
      filtro.de, filtro.ate, provedor, [&](const store::UsoTokenVista& r, std::int64_t ate) {
        const date::sys_days dia = dias.dia(r.quando);
        // `ate` closes the span of this sum. When both ends fall on the same local day the sum can
        // be added whole; otherwise its records belong to two days and cannot be told apart here.
        if (ate == r.quando || dias.dia(ate) == dia) {
          somas.add(r, dia);
        } else if (cut_quarters.empty() || cut_quarters.back().first != r.quando) {
          cut_quarters.emplace_back(r.quando, ate);
        }
      });
  if (!visited) return std::unexpected(visited.error());
  for (const auto& [from, to] : cut_quarters) {
    auto read = store.visit_uso_tokens_between(from, to, [&](const store::UsoTokenVista& r) {
      // This read takes no provider, so the filter has to be applied again here.
      if (provedor && r.provedor != *provedor) return;
      somas.add(r, dias.dia(r.quando));
    });
    if (!read) return std::unexpected(read.error());
  }

  std::map<std::string, LinhaUso> groups;
  std::unordered_map<WeightKey, double, WeightKeyHash> weights;
  // Each folder is placed once, however many days and models it appears with. The keys are views
  // into the sources' cwd and do not own the text.
  std::unordered_map<std::string_view, LugarPasta> lugares;
  for (const SomaDia& soma : somas.resultado()) {
    const FonteUso& fonte = *soma.fonte;
    auto [lugar_it, novo_lugar] = lugares.try_emplace(fonte.cwd);
    if (novo_lugar) lugar_it->second = projeto_do_diretorio(fonte.cwd, *worktrees, *projetos);
    const LugarPasta& lugar = lugar_it->second;
    // A place without a project differs from any requested id, so a project filter also drops
    // outside records. The mission filter works alike.
    if (filtro.projeto && lugar.projeto != filtro.projeto) continue;
    if (filtro.missao && lugar.missao != filtro.missao) continue;

    const date::year_month_day dia{soma.dia};
    auto [chave, rotulo] = key_and_label(filtro.agrupar, lugar, fonte.modelo, lookups, dia);
    auto [it, created] = groups.try_emplace(chave);
    LinhaUso& g = it->second;
    if (created) {
      g.rotulo = std::move(rotulo);
      g.chave = chave;
    }
    add_line(g, soma.linha);
    weights[WeightKey{{fonte.provedor, static_cast<int>(dia.year()), static_cast<unsigned>(dia.month())}, chave}] +=
        soma.peso;
  }

  // What each provider used in the whole month, whatever the report's period, project or mission.
  // Dividing by the filtered sum instead would charge the full fee to any excerpt.
  std::unordered_map<MonthKey, double, MonthKeyHash> monthly;
  for (const auto& [key, weight] : weights) {
    if (monthly.contains(key.month)) continue;
    const date::year_month mes{date::year{key.month.year}, date::month{key.month.month}};
    const std::int64_t start = inicio_do_mes(zona, mes, agora);
    // The store's bounds are inclusive, so the month ends one millisecond before the next one
    // starts.
    const std::int64_t end = inicio_do_mes(zona, mes + date::months{1}, agora) - 1;
    auto totais = store.uso_token_totais(key.month.provedor, start, end);
    if (!totais) return std::unexpected(totais.error());
    // These factors must match tokens_ponderados, or the shares of a month would not add up to its
    // fee.
    monthly.emplace(key.month, totais->entrada + totais->saida + totais->cache_escrito + 0.1 * totais->cache_lido);
  }

  for (const auto& [key, weight] : weights) {
    const store::UsoConfig* config = config_of(*configs, key.month.provedor);
    if (!config || config->cobranca != "assinatura" || !config->mensalidade) continue;
    const double total = monthly.at(key.month);
    // A fee of 20 with weight 250 out of 1000 gives 5. A month whose records hold no tokens has
    // total 0 and is left out, which avoids dividing by zero.
    if (total > 0) groups.at(key.chave).rateio_usd += *config->mensalidade * weight / total;
  }

  RelatorioUso out;
  out.total.rotulo = "Total";
  out.total.chave = "total";
  out.linhas.reserve(groups.size());
  for (auto& [chave, linha] : groups) {
    // The line is added before it is moved from, and after the shares were set, so the total
    // includes them. The map yields the lines in ascending key order.
    add_line(out.total, linha);
    out.linhas.push_back(std::move(linha));
  }
  out.cotacao = *cotacao;
  return out;
}

}  // namespace morvik::usage
