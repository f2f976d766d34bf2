#include "core/usage/limites_codex.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <system_error>

#include "core/base/utf8.hpp"
#include "core/usage/textos_limites.hpp"

namespace morvik::json {

bool Codec<usage::TextoSeString>::read(Reader& r, usage::TextoSeString& out) {
  return usage::desserializar_valor_json(r, out.texto);
}

bool Codec<usage::TextoSeString>::read(const nlohmann::json& v, usage::TextoSeString& out, std::string&) {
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

void procurar(const std::filesystem::path& pasta, std::optional<SessaoCodex>& melhor) {
  std::error_code ec;
  std::filesystem::directory_iterator it(pasta, ec);
  if (ec) return;
  for (const std::filesystem::directory_iterator fim; it != fim; it.increment(ec)) {
    if (ec) return;
    const std::filesystem::directory_entry& entrada = *it;
    std::error_code tipo_ec;
    if (entrada.is_directory(tipo_ec)) {
      procurar(entrada.path(), melhor);
      continue;
    }
    const std::string nome = entrada.path().filename().native();
    if (!is_valid_utf8(nome) || !nome.starts_with("rollout-") || !nome.ends_with(".jsonl")) continue;
    std::error_code tempo_ec;
    const auto escrito = entrada.last_write_time(tempo_ec);
    if (tempo_ec) continue;
    const auto segundos = std::chrono::floor<std::chrono::seconds>(std::chrono::file_clock::to_sys(escrito));
    const std::int64_t s = segundos.time_since_epoch().count();
    if (s < 0) continue;
    if (!melhor || s > melhor->escrito_em) melhor = SessaoCodex{entrada.path(), s};
  }
}

std::optional<std::string> ler_cauda(const std::filesystem::path& arquivo, std::int64_t& tamanho) {
  const int fd = ::open(arquivo.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> out;
  struct stat st {};
  if (::fstat(fd, &st) == 0) {
    tamanho = st.st_size;
    const off_t inicio = tamanho > kCauda ? static_cast<off_t>(tamanho - kCauda) : 0;
    if (::lseek(fd, inicio, SEEK_SET) == inicio) {
      std::string bytes;
      char buf[65'536];
      while (true) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
          bytes.clear();
          break;
        }
        if (n == 0) {
          out = std::move(bytes);
          break;
        }
        bytes.append(buf, static_cast<std::size_t>(n));
      }
    }
  }
  ::close(fd);
  return out;
}

JanelaLida janela(const JanelaCodex& j, const char* id, const char* rotulo) {
  return JanelaLida{id, rotulo, j.used_percent, j.resets_at, j.window_minutes};
}

}  // namespace

Resultado<LinhaCodex> ler_linha_codex(std::string_view linha) { return json::from_text<LinhaCodex>(linha); }

std::optional<SessaoCodex> sessao_codex_mais_recente(const std::filesystem::path& pasta) {
  std::optional<SessaoCodex> melhor;
  procurar(pasta, melhor);
  return melhor;
}

LimitesCodex ler_limites_codex(const std::filesystem::path& pasta_sessoes, std::int64_t agora) {
  const auto sessao = sessao_codex_mais_recente(pasta_sessoes);
  if (!sessao || agora - sessao->escrito_em >= kSeteDias) return {};
  std::int64_t tamanho = 0;
  const auto bytes = ler_cauda(sessao->arquivo, tamanho);
  if (!bytes) return {};
  const std::string texto = utf8_lossy(*bytes);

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
  for (std::size_t i = pecas.size(); i-- > primeira;) {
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
    return out;
  }
  return {};
}

}  // namespace morvik::usage
