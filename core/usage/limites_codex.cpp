/*
 * Finds the newest Codex session log, reads at most its tail and takes the limits from the last
 * line that parses with a rate-limit record. ler_limites_codex drives it:
 * sessao_codex_mais_recente picks the file, ler_cauda reads it, and the lines are then tried from
 * the end backwards. A step that fails ends in an empty result, with no second try on an older
 * file. The codec lets the plan member hold a value of another type without losing the record.
 */
#include "core/usage/limites_codex.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "core/base/regular_file.hpp"
#include "core/base/utf8.hpp"
#include "core/base/walk_files.hpp"
#include "core/usage/fontes.hpp"
#include "core/usage/textos_limites.hpp"

namespace morvik::json {

bool Codec<usage::TextoSeString>::read(Reader& r, usage::TextoSeString& out) {
  return usage::desserializar_valor_json(r, out.texto);
}

bool Codec<usage::TextoSeString>::read(const nlohmann::json& v, usage::TextoSeString& out, std::string&) {
  // Clearing first makes a number, list or null read as no text, and the read still succeeds, so
  // the record around it is kept.
  out.texto.reset();
  if (v.is_string()) out.texto = v.get<std::string>();
  return true;
}

void Codec<usage::TextoSeString>::write(Writer& w, const usage::TextoSeString& v) {
  if (v.texto) {
    w.string(*v.texto);
  } else {
    w.null();
  }
}

}  // namespace morvik::json

namespace morvik::usage {
namespace {

constexpr std::int64_t kSeteDias = 604'800;
constexpr std::int64_t kCauda = 262'144;

std::optional<std::string> ler_cauda(const std::filesystem::path& arquivo, std::int64_t& tamanho) {
  auto aberto = open_regular_file(arquivo);
  if (!aberto) return std::nullopt;
  tamanho = aberto->size;
  // A file of 300000 bytes is read from offset 37856; one of 262144 bytes or less is read from its
  // start.
  const std::int64_t inicio = tamanho > kCauda ? tamanho - kCauda : 0;
  if (::lseek(aberto->fd.get(), static_cast<off_t>(inicio), SEEK_SET) != inicio) return std::nullopt;
  // What Codex appends meanwhile is read too, up to one more tail: a file
  // that keeps growing cannot keep the reading going.
  auto bytes = read_at_most(aberto->fd.get(), static_cast<std::size_t>(tamanho - inicio + kCauda));
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

// Id and label come from the member the window was in, not from its length: a primary window of
// 10080 minutes is still "5h".
JanelaLida janela(const JanelaCodex& j, const char* id, const char* rotulo) {
  return JanelaLida{id, rotulo, j.used_percent, j.resets_at, j.window_minutes};
}

}  // namespace

Resultado<LinhaCodex> ler_linha_codex(std::string_view linha) { return json::from_text<LinhaCodex>(linha); }

std::optional<SessaoCodex> sessao_codex_mais_recente(const std::filesystem::path& pasta) {
  std::optional<SessaoCodex> melhor;
  walk_files(pasta, kNiveisCodex, [&melhor](const std::filesystem::path& arquivo) {
    const std::string nome = arquivo.filename().native();
    if (!is_valid_utf8(nome) || !nome.starts_with("rollout-") || !nome.ends_with(".jsonl")) return;
    struct stat info {};
    // stat looks at the file without opening it, so a pipe can win here as the newest; the opening
    // in ler_cauda then decides.
    if (::stat(arquivo.c_str(), &info) != 0 || info.st_mtim.tv_sec < 0) return;
    const std::int64_t s = info.st_mtim.tv_sec;
    if (!melhor || s > melhor->escrito_em) melhor = SessaoCodex{arquivo, s};
  });
  return melhor;
}

LimitesCodex ler_limites_codex(const std::filesystem::path& pasta_sessoes, std::int64_t agora) {
  const auto sessao = sessao_codex_mais_recente(pasta_sessoes);
  // A write time later than `agora` gives a negative age and passes.
  if (!sessao || agora - sessao->escrito_em >= kSeteDias) return {};
  std::int64_t tamanho = 0;
  const auto bytes = ler_cauda(sessao->arquivo, tamanho);
  if (!bytes) return {};
  const std::string texto = utf8_lossy(*bytes);

  // The pieces are views into `texto`, which must stay alive and unchanged until the search ends.
  std::vector<std::string_view> pecas;
  std::string_view resto = texto;
  while (true) {
    const std::size_t fim = resto.find('\n');
    pecas.push_back(resto.substr(0, fim));
    if (fim == std::string_view::npos) break;
    resto.remove_prefix(fim + 1);
  }
  // The seek may have cut the first line in two.
  const std::size_t primeira = tamanho > kCauda ? 1 : 0;
  // The test compares before it decrements: with three pieces and a cut tail, `i` is 2, then 1. A
  // cut tail of a single piece is not tried at all.
  for (std::size_t i = pecas.size(); i-- > primeira;) {
    // A plain text search spares parsing the lines that cannot hold a record.
    if (pecas[i].find("\"rate_limits\"") == std::string_view::npos) continue;
    auto linha = ler_linha_codex(pecas[i]);
    if (!linha || !linha->payload.rate_limits) continue;
    const RateLimitsCodex& limites = *linha->payload.rate_limits;
    LimitesCodex out;
    if (limites.primary) out.janelas.push_back(janela(*limites.primary, "5h", "Sessão (5 h)"));
    if (limites.secondary) out.janelas.push_back(janela(*limites.secondary, "semanal", "7 dias"));
    if (limites.plan_type.texto) {
      const std::string_view plano = trim_unicode_whitespace(*limites.plan_type.texto);
      if (!plano.empty()) out.plano = std::string(plano);
    }
    // The first good record from the end settles the answer even when both its windows are null;
    // older records are not merged in.
    return out;
  }
  return {};
}

}  // namespace morvik::usage
