/*
 * Reads Claude Code's usage screen into limit windows, or into the reason there are none. A login
 * request is checked first; then each known header line opens a short block from which the used
 * share and the reset line are taken. Loading texts, missing limits and a missing session window
 * are judged after all lines are read, because they decide what the collected windows are worth.
 * Reset lines are turned into instants in the zone they name.
 */
#include "core/usage/tela_claude.hpp"

#include <re2/re2.h>

#include <array>
#include <charconv>
#include <chrono>
#include <string>

#include "core/base/ascii.hpp"
#include "core/base/utf8.hpp"
#include "core/usage/linhas_tela.hpp"
#include "core/usage/textos_limites.hpp"

namespace morvik::usage {
namespace {

// 180 days of 86,400 seconds: how far back a date without a year may lie before it is taken for
// next year's.
constexpr std::int64_t kCentoEOitentaDias = 15'552'000;
constexpr std::uint32_t kCincoHorasMin = 300;

// Both ends are anchored, so the header must be the whole trimmed line.
const RE2& padrao_semanal_modelo() {
  static const RE2 re(R"(^Current week \(([^)]+)\)$)");
  return re;
}
const RE2& padrao_usado() {
  static const RE2 re(R"((\d+(?:\.\d+)?)% used)");
  return re;
}
// Month and day come as a pair or not at all, and minutes may be absent: "Resets 3pm (UTC)" and
// "Resets Jun 14 at 9am (UTC)" both match.
const RE2& padrao_renovacao() {
  static const RE2 re(R"(Resets (?:(\w{3}) (\d{1,2}) at )?(\d{1,2})(?::(\d{2}))?(am|pm) \(([^)]+)\))");
  return re;
}
const RE2& padrao_versao() {
  static const RE2 re(R"(Claude Code v?([\d.]+))");
  return re;
}

std::string_view vista(re2::StringPiece p) { return {p.data(), p.size()}; }

bool mostra(std::string_view tela, std::string_view texto) { return tela.find(texto) != std::string_view::npos; }

// The whole text must be the number; trailing characters or an overflow give none.
template <class T>
std::optional<T> numero(std::string_view texto) {
  T valor{};
  const auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
  if (erro != std::errc{} || fim != texto.data() + texto.size()) return std::nullopt;
  return valor;
}

// The pointer difference holds because the trimmed view lies inside `linha`. An all-blank line
// returns before it is computed.
std::string_view sem_brancos_a_esquerda(std::string_view linha) {
  const std::string_view aparada = trim_unicode_whitespace(linha);
  if (aparada.empty()) return aparada;
  return linha.substr(static_cast<std::size_t>(aparada.data() - linha.data()));
}

// One local date and time of the zone as an instant, when it names exactly one.
std::optional<std::int64_t> instante_local(const date::time_zone* zona, date::year_month_day dia, int hora,
                                           int minuto) {
  if (!dia.ok()) return std::nullopt;
  const date::local_seconds local = date::local_days(dia) + std::chrono::hours(hora) + std::chrono::minutes(minuto);
  const date::local_info info = zona->get_info(local);
  // A clock change can skip a local time or make it occur twice; neither names one instant.
  if (info.result != date::local_info::unique) return std::nullopt;
  // Local time minus the zone's offset is UTC: 09:00 at an offset of -3 hours is 12:00 UTC.
  return (local - info.first.offset).time_since_epoch().count();
}

struct Cabecalho {
  std::string id;
  std::string rotulo;
  std::uint32_t duracao_min;
};

// The all-models line is compared before the pattern, which would match it too and give the id
// "semanal:all models".
std::optional<Cabecalho> cabecalho(std::string_view linha) {
  const std::string_view aparada = trim_unicode_whitespace(linha);
  if (aparada == "Current session") return Cabecalho{"5h", "Sessão (5 h)", kCincoHorasMin};
  if (aparada == "Current week (all models)") return Cabecalho{"semanal", "7 dias", kSemanaMin};
  re2::StringPiece grupo;
  if (RE2::PartialMatch(re2::StringPiece(aparada.data(), aparada.size()), padrao_semanal_modelo(), &grupo)) {
    return Cabecalho{"semanal:" + minusculas_unicode(vista(grupo)), std::string(vista(grupo)) + " (7 dias)",
                     kSemanaMin};
  }
  return std::nullopt;
}

}  // namespace

std::optional<unsigned> numero_mes(std::string_view nome) {
  static constexpr std::array<std::string_view, 12> meses = {"jan", "feb", "mar", "apr", "may", "jun",
                                                             "jul", "aug", "sep", "oct", "nov", "dec"};
  if (nome.size() != 3) return std::nullopt;
  const std::string baixo = ascii_lowered(nome);
  for (std::size_t i = 0; i < meses.size(); ++i) {
    if (meses[i] == baixo) return static_cast<unsigned>(i + 1);
  }
  return std::nullopt;
}

std::optional<std::int64_t> instante_renovacao(std::string_view linha, std::int64_t agora,
                                               const date::time_zone* zona_padrao) {
  re2::StringPiece mes, dia, hora, minutos, periodo, nome_zona;
  if (!RE2::PartialMatch(re2::StringPiece(linha.data(), linha.size()), padrao_renovacao(), &mes, &dia, &hora, &minutos,
                         &periodo, &nome_zona)) {
    return std::nullopt;
  }
  // Stays at the default when the lookup below throws, since the assignment then does not happen.
  const date::time_zone* zona = zona_padrao;
  try {
    zona = date::locate_zone(std::string(vista(nome_zona)));
  } catch (const std::exception&) {
    // Not a zone name of the database: the caller's default stands.
  }
  const auto hora12 = numero<int>(vista(hora));
  if (!hora12) return std::nullopt;
  const int minuto = minutos.data() == nullptr ? 0 : numero<int>(vista(minutos)).value_or(0);
  // The remainder turns 12 into 0 before the afternoon half is added: 12am is 0, 12pm is 12 and
  // 3pm is 15.
  const int hora24 = *hora12 % 12 + (vista(periodo) == "pm" ? 12 : 0);

  const date::local_seconds agora_local = zona->to_local(date::sys_seconds(std::chrono::seconds(agora)));
  // Today as the named zone sees it, which can differ from the UTC date by a day.
  const date::year_month_day hoje(date::floor<date::days>(agora_local));

  if (mes.data() != nullptr) {
    const auto numero_do_mes = numero_mes(vista(mes));
    const auto dia_do_mes = numero<unsigned>(vista(dia));
    if (!numero_do_mes || !dia_do_mes || minuto > 59) return std::nullopt;
    // The line has no year, so the current one is tried first.
    const date::year_month_day data(hoje.year(), date::month(*numero_do_mes), date::day(*dia_do_mes));
    const auto instante = instante_local(zona, data, hora24, minuto);
    if (!instante) return std::nullopt;
    // On December 30, "Jan 2" of this year lies 362 days back and moves to next year. A date only
    // a few days past stays in the past. February 29 moved to a year without one gives none.
    if (agora - *instante > kCentoEOitentaDias) {
      return instante_local(zona, data + date::years(1), hora24, minuto);
    }
    return instante;
  }
  if (minuto > 59) return std::nullopt;
  const auto instante = instante_local(zona, hoje, hora24, minuto);
  if (!instante) return std::nullopt;
  // A time equal to `agora` counts as past and moves on a day.
  return *instante > agora ? *instante : *instante + 86'400;
}

LeituraProvedor ler_tela_uso_claude(std::string_view tela, std::int64_t agora, const date::time_zone* zona_padrao) {
  // Comes before the windows are read, so a login request wins over whatever else the screen
  // shows.
  if (tela.find("/login") != std::string_view::npos || tela.find("Not logged in") != std::string_view::npos) {
    return std::unexpected(ErroSonda{ErroSonda::Tipo::deslogada, std::nullopt});
  }
  const std::vector<std::string_view> linhas = linhas_da_tela(tela);
  std::vector<JanelaLida> janelas;
  for (std::size_t k = 0; k < linhas.size(); ++k) {
    auto cab = cabecalho(linhas[k]);
    if (!cab) continue;
    std::optional<double> usado;
    std::optional<std::int64_t> reinicia;
    // Looks at no more than five lines below the header and stops at the first reset line.
    for (std::size_t i = k + 1; i < linhas.size() && i <= k + 5; ++i) {
      const std::string_view linha = linhas[i];
      re2::StringPiece pct;
      if (!usado && RE2::PartialMatch(re2::StringPiece(linha.data(), linha.size()), padrao_usado(), &pct)) {
        usado = numero<double>(vista(pct));
      }
      // Ends the block even if the line cannot be read as an instant; the window is then kept
      // without a reset time.
      if (sem_brancos_a_esquerda(linha).starts_with("Resets")) {
        reinicia = instante_renovacao(linha, agora, zona_padrao);
        break;
      }
    }
    // A header without a percentage gives no window.
    if (usado)
      janelas.push_back(JanelaLida{std::move(cab->id), std::move(cab->rotulo), *usado, reinicia, cab->duracao_min});
  }
  const bool carregando = mostra(tela, "Refreshing") || mostra(tela, "Loading");
  const bool tem_sessao = std::any_of(janelas.begin(), janelas.end(), [](const JanelaLida& j) { return j.id == "5h"; });
  // An account billed by API usage: the screen has the session's cost and no
  // plan limits, and no update of ours will change that.
  const bool sem_limites = mostra(tela, "No usage limits to show for this sign-in") ||
                           (mostra(tela, "Estimated cost:") && !mostra(tela, "Couldn't load usage data"));
  // Has to come before the next check, which an empty list would also meet and report as `falhou`.
  if (!carregando && janelas.empty() && sem_limites) {
    return std::unexpected(ErroSonda{ErroSonda::Tipo::sem_limites, std::nullopt});
  }
  // While the screen is loading, windows already read are discarded, as their numbers may be about
  // to change.
  if (carregando || !tem_sessao) {
    ErroSonda erro{ErroSonda::Tipo::falhou, std::nullopt};
    re2::StringPiece versao;
    // Searched in the whole screen: "Claude Code v2.1.3" gives "2.1.3". Without a match the error
    // carries no version.
    if (RE2::PartialMatch(re2::StringPiece(tela.data(), tela.size()), padrao_versao(), &versao)) {
      erro.versao = std::string(vista(versao));
    }
    return std::unexpected(std::move(erro));
  }
  return janelas;
}

}  // namespace morvik::usage
