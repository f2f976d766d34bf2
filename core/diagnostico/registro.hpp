#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/base/erro.hpp"
#include "core/diagnostico/entrada.hpp"

namespace morvik::diagnostico {

struct ParManter {
  std::uint32_t pid = 0;
  std::string inicio;
};

// The file `processos.json` of the processes panes started, read and
// rewritten whole under one lock. An unreadable file counts as empty.
class RegistroProcessos {
 public:
  explicit RegistroProcessos(std::filesystem::path file) : file_(std::move(file)) {}

  std::vector<Entrada> registro_listar() const;
  // Replaces every entry with the same pid and appends the new one.
  Resultado<void> registro_adicionar(const Entrada& entrada);
  // Keeps only the entries some pair names by pid and identical start time;
  // writes nothing when nothing goes.
  Resultado<void> registro_podar(const std::vector<ParManter>& manter);

  const std::filesystem::path& file() const { return file_; }

 private:
  std::vector<Entrada> registro_carregar() const;
  Resultado<void> registro_gravar(const std::vector<Entrada>& entradas) const;

  std::filesystem::path file_;
  mutable std::mutex mutex_;
};

// The text the file holds for `entradas`: pretty, no final line break.
std::string registro_texto(const std::vector<Entrada>& entradas);

// Registers the process a pane's terminal started. `terminal_pid` answers the
// pane's child, `start_time` a process's start time (the platform's in the
// application). Never fails towards the caller.
void register_pane_process(RegistroProcessos& registro, const std::string& pane,
                           const std::function<std::optional<std::uint32_t>(const std::string&)>& terminal_pid,
                           const std::function<std::optional<std::string>(std::uint32_t)>& start_time);

}  // namespace morvik::diagnostico
