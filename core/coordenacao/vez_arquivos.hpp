#pragma once
// The files of resource turns, under <project>/.morvik/recursos/:
//   <r>.trava              lock file: held exclusively by the holder, never written
//   <r>.uso.json           holder record (Uso)
//   <r>.fila/<t>.senha     a ticket, held exclusively by its waiting or holding owner
//   <r>.fila/<t>.nova      a ticket being created (locked, then renamed)
//   <r>.fila/<t>.json      the ticket's request record (Pedido)
// where <t> is "<desde_ms>-<missao>-<tarefa>-<pid>". A process's locks vanish
// when it dies, which is how dead participants are told from live ones.
// Locks are open-file-description locks over the whole file: unlike classic
// record locks they belong to the open file, so one process conflicts with
// its own second opening and closing an unrelated descriptor drops nothing.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <variant>

#include "core/base/clock.hpp"
#include "core/base/json_record.hpp"
#include "core/base/pasta_guardada.hpp"
#include "core/base/unique_fd.hpp"

namespace morvik::coordenacao {

using std::chrono::milliseconds;

// 1 to 40 characters, each a lowercase ASCII letter, a digit or "-".
bool nome_de_recurso_valido(std::string_view nome);

// A ticket's name fields. Queue order is by desde_ms, missao, tarefa, pid.
struct Senha {
  std::uint64_t desde_ms = 0;
  std::int64_t missao = 0;
  std::uint32_t tarefa = 0;
  std::uint32_t pid = 0;

  std::string nome() const;  // "<desde_ms>-<missao>-<tarefa>-<pid>"
  bool operator==(const Senha&) const = default;
  auto operator<=>(const Senha&) const = default;
};

// Parses a ticket's file stem: four decimal pieces separated by "-", each
// with an optional "+", only the second with an optional "-".
std::optional<Senha> ler_nome_da_senha(std::string_view stem);

// The request record next to each ticket.
struct Pedido {
  std::string comando;
};

// The holder record of a resource.
struct Uso {
  std::int64_t missao = 0;
  std::uint32_t tarefa = 0;
  std::uint32_t pid = 0;
  std::uint64_t desde_ms = 0;
  std::string comando;

  bool operator==(const Uso&) const = default;
};

// The timings of the turns.
struct ConfigVez {
  milliseconds passo{1000};             // between two polls, and two creation attempts
  milliseconds intervalo_aviso{60000};  // between two status lines or retry warnings
  milliseconds guarda{300000};          // how long a dead ticket keeps its place
  milliseconds carencia{3000};          // a free ticket this young still counts as live
  milliseconds renovacao{30000};        // how often an owner refreshes its ticket
  // Paces the status lines, retry warnings and refreshes; file ages (guard,
  // grace) follow the system's time and the polls sleep `passo` for real.
  const Clock* relogio = &system_clock();

  bool operator==(const ConfigVez&) const = default;
};

// From MORVIK_VEZ_PASSO_MS (default 1000, at least 1), MORVIK_VEZ_GUARDA_MS
// (default 300000, 0 allowed) and MORVIK_VEZ_RENOVACAO_MS (default 30000, at
// least 1).
ConfigVez config_da_vez();

// The variable as a non-negative decimal number of milliseconds (blanks
// trimmed, an optional "+"); anything else gives the default.
milliseconds duracao_do_ambiente(const char* nome, std::uint64_t padrao_ms);

// Liveness of a lock or ticket file, asked with a non-waiting shared lock.
struct Inexistente {};
struct Livre {
  UniqueFd handle;  // holds the shared lock until dropped
};
struct Presa {};
using EstadoTrava = std::variant<Inexistente, Livre, Presa>;

// `nome` is beneath `pasta`; a link there is never a lock, so it shows as
// missing.
EstadoTrava testar_trava(const PastaGuardada& pasta, const std::filesystem::path& nome);

// Now minus the file's modification time; 0 for a time in the future; none
// when the metadata cannot be read.
std::optional<milliseconds> idade_do_arquivo(const PastaGuardada& pasta, const std::filesystem::path& nome);

// The compact JSON of each record.
std::string pedido_para_texto(const Pedido& pedido);
std::string uso_para_texto(const Uso& uso);

// The holder record, its command cleaned; none when missing or malformed.
std::optional<Uso> ler_uso(const PastaGuardada& recursos, std::string_view recurso);

// The ticket's request command, cleaned; "" when missing or malformed.
std::string comando_da_senha(const PastaGuardada& fila, const Senha& senha);

// Where the turn files lie, for showing them; they are reached through
// abrir_recursos and the names below.
std::filesystem::path pasta_recursos(const std::filesystem::path& projeto);
std::filesystem::path pasta_fila(const std::filesystem::path& pasta_recursos, std::string_view recurso);

// Names in the resources folder, and in a queue folder.
std::string nome_da_trava(std::string_view recurso);
std::string nome_do_uso(std::string_view recurso);
std::string nome_da_fila(std::string_view recurso);
std::string nome_da_senha(const Senha& senha, std::string_view extensao);  // "senha", "nova" or "json"

// Whole-file locks on an open descriptor. `esperar` blocks until granted;
// otherwise a lock held elsewhere fails with EAGAIN/EWOULDBLOCK.
std::error_code travar(int fd, bool exclusiva, bool esperar);
std::error_code destravar(int fd);
bool travada_por_outro(std::error_code erro);

// Sets the file's modification time to now, leaving its access time.
void renovar_modificacao(int fd);

// Opens a lock or ticket file for reading and writing, never through a
// link; `criar` creates a missing file. Each call is an open file of its own,
// so its lock conflicts with every other opening.
Resultado<UniqueFd> abrir_para_travar(const PastaGuardada& pasta, const std::filesystem::path& nome, bool criar);

}  // namespace morvik::coordenacao

template <>
struct morvik::json::Record<morvik::coordenacao::Pedido> {
  using T = morvik::coordenacao::Pedido;
  static constexpr std::string_view name = "Pedido";
  static constexpr auto fields = std::tuple{json::required("comando", &T::comando)};
};

template <>
struct morvik::json::Record<morvik::coordenacao::Uso> {
  using T = morvik::coordenacao::Uso;
  static constexpr std::string_view name = "Uso";
  static constexpr auto fields = std::tuple{
      json::required("missao", &T::missao),     json::required("tarefa", &T::tarefa),   json::required("pid", &T::pid),
      json::required("desde_ms", &T::desde_ms), json::required("comando", &T::comando),
  };
};
