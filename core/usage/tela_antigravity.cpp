/*
 * Turns the text of a quota screen into one weekly window per model group. The screen is cut into
 * lines, a header followed by its group line opens a block, and the block runs to the next such
 * pair. Within it the share left and the refresh time are collected, and the header supplies id
 * and label. The text pieces are views into the caller's screen.
 */
#include "core/usage/tela_antigravity.hpp"

#include <re2/re2.h>

#include <charconv>
#include <string>

#include "core/base/utf8.hpp"
#include "core/usage/linhas_tela.hpp"
#include "core/usage/textos_limites.hpp"

namespace morvik::usage {
namespace {

// Digits and hyphens rule a line out, so "GPT-5 MODELS" is no header.
const RE2& padrao_cabecalho() {
  static const RE2 re(R"(^[A-Z][A-Z &]*$)");
  return re;
}
// The bracket that closes the bar has to precede the number.
const RE2& padrao_restante() {
  static const RE2 re(R"(\]\s*(\d+(?:\.\d+)?)%)");
  return re;
}
// Each part is optional, so "Refreshes in soon" matches too, with no parts, and means a refresh at
// `agora`.
const RE2& padrao_renovacao_antigravity() {
  static const RE2 re(R"(Refreshes in (?:(\d+)d\s*)?(?:(\d+)h\s*)?(?:(\d+)m)?)");
  return re;
}

re2::StringPiece peca(std::string_view s) { return {s.data(), s.size()}; }

// A part missing from the match has null data and counts as zero, as does a number that overflows.
template <class T>
T numero_ou_zero(re2::StringPiece p) {
  T valor{};
  if (p.data() == nullptr) return valor;
  const auto [fim, erro] = std::from_chars(p.data(), p.data() + p.size(), valor);
  return erro == std::errc{} && fim == p.data() + p.size() ? valor : T{};
}

bool inicia_grupo(const std::vector<std::string_view>& linhas, std::size_t k) {
  return k + 1 < linhas.size() && RE2::PartialMatch(peca(trim_unicode_whitespace(linhas[k])), padrao_cabecalho()) &&
         linhas[k + 1].find("Models within this group") != std::string_view::npos;
}

struct NomeGrupo {
  std::string slug;
  std::string exibido;
};

// Unknown headers are built word by word: "IMAGE MODELS" gives "image-models" and "Image Models".
// Empty words from doubled blanks are skipped.
NomeGrupo nome_grupo(std::string_view cabecalho) {
  if (cabecalho == "CLAUDE AND GPT MODELS") return {"claude-gpt", "Claude e GPT"};
  if (cabecalho == "GEMINI MODELS") return {"gemini", "Gemini"};
  NomeGrupo nome;
  std::size_t inicio = 0;
  while (inicio <= cabecalho.size()) {
    const std::size_t fim = std::min(cabecalho.find(' ', inicio), cabecalho.size());
    const std::string_view palavra = cabecalho.substr(inicio, fim - inicio);
    if (!palavra.empty()) {
      if (!nome.slug.empty()) {
        nome.slug += '-';
        nome.exibido += ' ';
      }
      nome.slug += minusculas_unicode(palavra);
      nome.exibido += nome_grupo_antigravity(palavra);
    }
    inicio = fim + 1;
  }
  return nome;
}

}  // namespace

LeituraProvedor ler_tela_cota_antigravity(std::string_view tela, std::int64_t agora) {
  const std::vector<std::string_view> linhas = linhas_da_tela(tela);
  std::vector<JanelaLida> janelas;
  for (std::size_t k = 0; k < linhas.size(); ++k) {
    if (!inicia_grupo(linhas, k)) continue;
    std::optional<double> usado;
    std::optional<std::int64_t> reinicia;
    bool desativado = false;
    for (std::size_t i = k + 2; i < linhas.size() && !inicia_grupo(linhas, i); ++i) {
      const std::string_view linha = linhas[i];
      // Drops the group even when its percentage was already read.
      if (linha.find("Disabled") != std::string_view::npos) {
        desativado = true;
        break;
      }
      re2::StringPiece restante;
      // The first percentage counts, unclamped: 62.5 left is 37.5 used, and 120 left is -20.
      if (!usado && RE2::PartialMatch(peca(linha), padrao_restante(), &restante)) {
        usado = 100.0 - numero_ou_zero<double>(restante);
      }
      re2::StringPiece dias, horas, minutos;
      // The later of this line and a refresh line wins.
      if (linha.find("Quota available") != std::string_view::npos) {
        reinicia.reset();
      } else if (RE2::PartialMatch(peca(linha), padrao_renovacao_antigravity(), &dias, &horas, &minutos)) {
        // "2d 5h 30m" adds 172,800 + 18,000 + 1,800 = 192,600 seconds.
        reinicia = agora + numero_ou_zero<std::int64_t>(dias) * 86'400 + numero_ou_zero<std::int64_t>(horas) * 3'600 +
                   numero_ou_zero<std::int64_t>(minutos) * 60;
      }
    }
    if (desativado || !usado) continue;
    NomeGrupo nome = nome_grupo(trim_unicode_whitespace(linhas[k]));
    janelas.push_back(JanelaLida{"semanal:" + nome.slug, nome.exibido + " (7 dias)", *usado, reinicia, 10'080});
  }
  if (janelas.empty()) return std::unexpected(ErroSonda{ErroSonda::Tipo::falhou, std::nullopt});
  return janelas;
}

}  // namespace morvik::usage
