/*
 * Keeps the list of pane processes in a JSON file. A change takes the mutex, loads the whole list,
 * edits it in memory and writes it to a temporary file that then replaces the old one by rename,
 * so a reader meets either the old list or the new one. Loading and writing take no lock of their
 * own and rely on the public methods for it. The mutex orders the threads that share one object,
 * not other processes.
 */
#include "core/diagnostico/registro.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/base/arquivos.hpp"
#include "core/base/json.hpp"
#include "core/base/utf8.hpp"

// Ties the JSON keys to the members. Each field is required, so one entry without a key makes the
// whole list read as empty; renaming a key would do that to existing files. The order here is the
// order in the written text. The specialization must come before the first use of json with
// Entrada.
template <>
struct morvik::json::Record<morvik::diagnostico::Entrada> {
  using E = morvik::diagnostico::Entrada;
  static constexpr std::string_view name = "Entrada";
  static constexpr auto fields = std::tuple{
      json::required("pid", &E::pid),
      json::required("inicio", &E::inicio),
      json::required("painel", &E::painel),
      json::required("app_pid", &E::app_pid),
      json::required("app_inicio", &E::app_inicio),
  };
};

namespace morvik::diagnostico {
namespace {

Resultado<void> falha_do_sistema(int code) { return falha(std::strerror(code)); }

}  // namespace

std::string registro_texto(const std::vector<Entrada>& entradas) { return json::to_pretty_text(entradas); }

std::vector<Entrada> RegistroProcessos::registro_carregar() const {
  const auto text = read_whole_file(file_);
  if (!text || !is_valid_utf8(*text) || text->starts_with("\xEF\xBB\xBF")) return {};
  auto entradas = json::from_text<std::vector<Entrada>>(*text);
  return entradas ? std::move(*entradas) : std::vector<Entrada>{};
}

// The caller holds the mutex. On an error the old file is still in place, since it is touched only
// by the final rename.
Resultado<void> RegistroProcessos::registro_gravar(const std::vector<Entrada>& entradas) const {
  std::error_code error;
  if (file_.has_parent_path()) {
    std::filesystem::create_directories(file_.parent_path(), error);
    if (error) return falha(error.message());
  }
  const std::string name = file_.has_filename() ? utf8_lossy(file_.filename().native()) : "processos.json";
  // In the same folder as the target, because rename works only within one file system. The pid
  // keeps two processes from writing the same temporary file.
  const auto temp = file_.parent_path() / (name + "." + std::to_string(getpid()) + ".tmp");
  const std::string text = registro_texto(entradas);
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return falha_do_sistema(errno);
  std::string_view rest = text;
  // write may take only part of the text, so the loop goes on with the rest and repeats a call a
  // signal interrupted.
  while (!rest.empty()) {
    const ssize_t n = write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, as close and unlink may overwrite errno.
      const int code = errno;
      close(fd);
      unlink(temp.c_str());
      return falha_do_sistema(code);
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  close(fd);
  if (rename(temp.c_str(), file_.c_str()) != 0) {
    const int code = errno;
    unlink(temp.c_str());
    return falha_do_sistema(code);
  }
  return {};
}

std::vector<Entrada> RegistroProcessos::registro_listar() const {
  std::lock_guard lock(mutex_);
  return registro_carregar();
}

Resultado<void> RegistroProcessos::registro_adicionar(const Entrada& entrada) {
  std::lock_guard lock(mutex_);
  auto entradas = registro_carregar();
  // Pids are reused, so an older entry with this one describes a process that is gone.
  std::erase_if(entradas, [&](const Entrada& e) { return e.pid == entrada.pid; });
  entradas.push_back(entrada);
  return registro_gravar(entradas);
}

Resultado<void> RegistroProcessos::registro_podar(const std::vector<ParManter>& manter) {
  std::lock_guard lock(mutex_);
  auto entradas = registro_carregar();
  const auto removed = std::erase_if(entradas, [&](const Entrada& e) {
    // An empty `manter` matches nothing, so every entry goes.
    return std::none_of(manter.begin(), manter.end(),
                        [&](const ParManter& par) { return par.pid == e.pid && par.inicio == e.inicio; });
  });
  if (removed == 0) return {};
  return registro_gravar(entradas);
}

void register_pane_process(RegistroProcessos& registro, const std::string& pane,
                           const std::function<std::optional<std::uint32_t>(const std::string&)>& terminal_pid,
                           const std::function<std::optional<std::string>(std::uint32_t)>& start_time) {
  const auto own_pid = static_cast<std::uint32_t>(getpid());
  // Asked once per process; an empty answer is kept too and disables registration.
  static const std::string own_start = start_time(own_pid).value_or("");
  if (own_start.empty()) return;
  const auto child = terminal_pid(pane);
  if (!child) return;
  // The child may have ended by now. Without its start time the entry could not be told from a
  // later process with the same pid, so none is written.
  const auto child_start = start_time(*child);
  if (!child_start) return;
  // An unregistered child is only missed by a later leftover report.
  (void)registro.registro_adicionar({*child, *child_start, pane, own_pid, own_start});
}

}  // namespace morvik::diagnostico
