/*
 * Implements the file side of resource turns: ticket names and records, environment timings, file
 * locks and file ages. A name is built from its fields or parsed back into them, and that same
 * stem ties a ticket to its request record. Liveness comes from the locks rather than from what
 * the files say: a probe opens the file afresh and tries a shared lock without waiting. Records
 * are read leniently, so a missing or malformed one gives an empty result instead of an error.
 */
#include "core/coordenacao/vez_arquivos.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include <fmt/format.h>

#include "core/base/ascii.hpp"
#include "core/base/json.hpp"
#include "core/base/last_error.hpp"
#include "core/base/utf8.hpp"
#include "core/coordenacao/limpeza.hpp"
#include "core/coordenacao/pastas.hpp"

namespace morvik::coordenacao {
namespace {

// One empty result stands for a failed read, a missing file, invalid UTF-8 and JSON that does not
// fit T, so callers cannot tell these apart.
template <class T>
std::optional<T> read_record(const PastaGuardada& pasta, const std::filesystem::path& nome) {
  const auto bytes = pasta.ler(nome, kLimiteDeRegistro);
  if (!bytes || !*bytes || !is_valid_utf8(**bytes)) return std::nullopt;
  auto record = json::from_text<T>(**bytes);
  if (!record) return std::nullopt;
  return std::move(*record);
}

}  // namespace

// The allowed set leaves out "." and "/", so a valid name stays a single path component and cannot
// run into the suffixes added to it, such as ".trava". Size is counted in bytes.
bool nome_de_recurso_valido(std::string_view nome) {
  if (nome.empty() || nome.size() > 40) return false;
  for (const char c : nome) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

// Numbers are not padded, so text order is not queue order: "10-1-1-1" sorts before "9-1-1-1" as
// text. Compare Senha values instead.
std::string Senha::nome() const { return fmt::format("{}-{}-{}-{}", desde_ms, missao, tarefa, pid); }

std::optional<Senha> ler_nome_da_senha(std::string_view stem) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t dash = stem.find('-', start);
    pieces.push_back(stem.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start));
    // A fifth piece already settles the refusal, so a long name is not split any further.
    if (dash == std::string_view::npos || pieces.size() > 4) break;
    start = dash + 1;
  }
  if (pieces.size() != 4) return std::nullopt;
  const auto desde = parse_decimal<std::uint64_t>(pieces[0], false);
  const auto missao = parse_decimal<std::int64_t>(pieces[1], true);
  const auto tarefa = parse_decimal<std::uint32_t>(pieces[2], false);
  const auto pid = parse_decimal<std::uint32_t>(pieces[3], false);
  if (!desde || !missao || !tarefa || !pid) return std::nullopt;
  return Senha{*desde, *missao, *tarefa, *pid};
}

milliseconds duracao_do_ambiente(const char* nome, std::uint64_t padrao_ms) {
  const char* value = std::getenv(nome);
  if (value == nullptr || !is_valid_utf8(value)) return milliseconds(padrao_ms);
  // Text that overflows 64 bits does not parse and gives the default, while 18446744073709551615
  // parses and is cut to the cap below.
  const auto parsed = parse_decimal<std::uint64_t>(trim_unicode_whitespace(value), false);
  // Durations beyond what milliseconds can count are the same as forever.
  const auto cap = static_cast<std::uint64_t>(milliseconds::max().count());
  if (!parsed) return milliseconds(padrao_ms);
  return milliseconds(static_cast<milliseconds::rep>(*parsed > cap ? cap : *parsed));
}

ConfigVez config_da_vez() {
  ConfigVez config;
  // The floor keeps a setting of 0 from turning the polls into a loop without sleep; the guard
  // below may be 0.
  config.passo = std::max(duracao_do_ambiente("MORVIK_VEZ_PASSO_MS", 1000), milliseconds(1));
  config.guarda = duracao_do_ambiente("MORVIK_VEZ_GUARDA_MS", 300000);
  config.renovacao = std::max(duracao_do_ambiente("MORVIK_VEZ_RENOVACAO_MS", 30000), milliseconds(1));
  return config;
}

Resultado<UniqueFd> abrir_para_travar(const PastaGuardada& pasta, const std::filesystem::path& nome, bool criar) {
  // Opened for both reading and writing because a shared lock needs a readable descriptor and an
  // exclusive one a writable descriptor.
  return pasta.abrir_arquivo(nome, O_RDWR | (criar ? O_CREAT : 0), 0644);
}

std::error_code travar(int fd, bool exclusiva, bool esperar) {
  // Zeroed because open-file-description locks require l_pid to be 0.
  struct flock lock {};
  lock.l_type = exclusiva ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // to the end, however far the file grows
  while (fcntl(fd, esperar ? F_OFD_SETLKW : F_OFD_SETLK, &lock) != 0) {
    if (errno != EINTR) return last_error();
  }
  return {};
}

std::error_code destravar(int fd) {
  // Start and length stay 0, which covers the same whole file that travar locks.
  struct flock lock {};
  lock.l_type = F_UNLCK;
  lock.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_SETLK, &lock) != 0) return last_error();
  return {};
}

// POSIX lets a refused lock report either EAGAIN or EACCES, so both count as held elsewhere.
bool travada_por_outro(std::error_code erro) {
  return erro == std::errc::resource_unavailable_try_again || erro == std::errc::operation_would_block ||
         erro == std::errc::permission_denied;
}

EstadoTrava testar_trava(const PastaGuardada& pasta, const std::filesystem::path& nome) {
  auto handle = abrir_para_travar(pasta, nome, false);
  // Any failure to open counts as missing, not only an absent file.
  if (!handle) return Inexistente{};
  // Shared, so two probes at once do not take each other for an owner.
  if (travar(handle->get(), false, false)) return Presa{};
  return Livre{std::move(*handle)};
}

void renovar_modificacao(int fd) {
  // The first entry is the access time, the second the modification time.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
  (void)futimens(fd, times);
}

std::optional<milliseconds> idade_do_arquivo(const PastaGuardada& pasta, const std::filesystem::path& nome) {
  const auto entrada = pasta.entrada(nome);
  if (!entrada || !*entrada) return std::nullopt;
  const auto& mtime = (*entrada)->modificado;
  const auto modified =
      std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(mtime.tv_sec) + std::chrono::nanoseconds(mtime.tv_nsec)));
  const auto age = std::chrono::system_clock::now() - modified;
  // A clock set back or a future timestamp would otherwise give a negative age.
  if (age.count() < 0) return milliseconds(0);
  return std::chrono::duration_cast<milliseconds>(age);
}

std::string pedido_para_texto(const Pedido& pedido) { return json::to_text(pedido); }
std::string uso_para_texto(const Uso& uso) { return json::to_text(uso); }

std::optional<Uso> ler_uso(const PastaGuardada& recursos, std::string_view recurso) {
  auto uso = read_record<Uso>(recursos, nome_do_uso(recurso));
  // Cleaned after decoding, so control characters written as JSON escapes are caught too.
  if (uso) uso->comando = limpar_controles(uso->comando);
  return uso;
}

std::string comando_da_senha(const PastaGuardada& fila, const Senha& senha) {
  const auto pedido = read_record<Pedido>(fila, nome_da_senha(senha, "json"));
  return pedido ? limpar_controles(pedido->comando) : std::string();
}

std::filesystem::path pasta_recursos(const std::filesystem::path& projeto) { return projeto / ".morvik" / "recursos"; }

std::filesystem::path pasta_fila(const std::filesystem::path& pasta, std::string_view recurso) {
  return pasta / nome_da_fila(recurso);
}

std::string nome_da_trava(std::string_view recurso) { return fmt::format("{}.trava", recurso); }
std::string nome_do_uso(std::string_view recurso) { return fmt::format("{}.uso.json", recurso); }
std::string nome_da_fila(std::string_view recurso) { return fmt::format("{}.fila", recurso); }

std::string nome_da_senha(const Senha& senha, std::string_view extensao) {
  return fmt::format("{}.{}", senha.nome(), extensao);
}

}  // namespace morvik::coordenacao
