#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the user's own configuration (its global and system scopes, as git
// lists them in a folder) has git start: the user's git runs it, so Morvik's
// does too, and the kernel's barrier lets it start (`barreira.hpp`). Nothing
// here comes from a repository's own files.
namespace morvik::git {

struct ProgramasDoUsuario {
  // The filters with a clean side (a clean or process driver), by name.
  std::vector<std::string> filtros_de_limpeza{};
  // Whether commits or tags are signed, and how ("openpgp", "x509", "ssh").
  bool assina_commits = false;
  bool assina_tags = false;
  std::string formato = "openpgp";
  // The signing programs as the settings name them; empty: git's default.
  std::string programa_openpgp{};
  std::string programa_x509{};
  std::string programa_ssh{};
  // core.hooksPath as written, when the user's own configuration sets it.
  std::string pasta_de_ganchos{};
  // The keys of the settings above, as git lists them, for a message that
  // names what the barrier stopped.
  std::vector<std::string> ajustes{};

  // Takes one setting of git's list in the order git reads them, so a later
  // one wins; `valor` is nothing for a key written without "=".
  void acrescentar(std::string_view chave, const std::optional<std::string>& valor);

  bool assina() const { return assina_commits || assina_tags; }
  bool assina_com_ssh() const { return assina() && formato == "ssh"; }

  bool operator==(const ProgramasDoUsuario&) const = default;

 private:
  bool takes(std::string_view chave, const std::optional<std::string>& valor);
};

// The files git reads the user's own scopes from, by its rules, whether
// they exist or not: a listing made from them is read again when one
// changes or appears. Thread: any.
std::vector<std::filesystem::path> arquivos_da_configuracao_do_usuario();

// What those programs need under the barrier, found now: the files they
// start (each with its interpreters), and the folders they write beneath.
struct InicioDoUsuario {
  std::vector<std::filesystem::path> executaveis{};
  std::vector<std::filesystem::path> pastas_de_escrita{};
};

// For the signing program and the hooks folder; a driver's command goes
// through `programa_do_comando`. Thread: any.
InicioDoUsuario inicio_do_usuario(const ProgramasDoUsuario& programas);

// The signing program git starts, as its setting or its default name it;
// nothing where the user does not sign or it is not found. Thread: any.
std::optional<std::filesystem::path> programa_de_assinatura(const ProgramasDoUsuario& programas);

// The hooks git may run from the user's own hooks folder: its executable
// files, the samples git leaves there aside. Thread: any.
std::vector<std::filesystem::path> ganchos_do_usuario(const ProgramasDoUsuario& programas);

// The program a command of the user's starts, found as sh would find it:
// "~/" taken from HOME, quotes taken off, a bare name on PATH. A program
// named by a relative path would be a file of the repository's, which no
// setting of the user's makes theirs: nothing.
std::optional<std::filesystem::path> programa_do_comando(std::string_view comando);

}  // namespace morvik::git
