#pragma once
#include <filesystem>
#include <memory>
#include <vector>

#include "core/base/erro.hpp"
#include "core/base/unique_fd.hpp"

// The kernel's sandbox (Landlock): a child confined by it may start only the
// programs and change only the folders its rules name, and so may every
// program it starts after it. Reads stay open everywhere. Where the kernel's
// version knows them, it may neither bind nor connect a TCP port, and it
// reaches abstract unix sockets and signals only of its own domain.
namespace morvik::plataforma {

// What a confined child may do besides reading.
struct RegrasDeConfinamento {
  std::vector<std::filesystem::path> executaveis;         // files it may execute
  std::vector<std::filesystem::path> pastas_executaveis;  // folders whose files it may execute
  std::vector<std::filesystem::path> pastas_de_escrita;   // beneath them it may create, write, rename, remove
  // The same for folders already opened, by their descriptors: the rule
  // holds the folder that was opened, whatever its path leads to later.
  std::vector<int> pastas_abertas_de_escrita;
  std::vector<std::filesystem::path> arquivos_de_escrita;  // files it may write (the null device)
};

// The version of the kernel's Landlock interface; 0 when the kernel has none
// or refuses it. Thread: any.
int versao_do_landlock();

// A ruleset made once in our process and handed, by its descriptor, to every
// child confined by it.
class Confinamento {
 public:
  explicit Confinamento(UniqueFd ruleset) : ruleset_(std::move(ruleset)) {}
  int descritor() const { return ruleset_.get(); }

 private:
  UniqueFd ruleset_;
};

// The ruleset for `regras`, with the access rights this kernel's version
// knows. A path that does not exist is left out (nothing is allowed there);
// an error when the kernel has no Landlock or a rule cannot be added.
Resultado<std::shared_ptr<const Confinamento>> preparar_confinamento(const RegrasDeConfinamento& regras);

// Confines the calling process by the ruleset: no new privileges first, as
// the kernel asks of an unprivileged caller. Only raw system calls, so a
// child between fork and exec may call it. 0, or the errno of the failure.
int confinar_este_processo(int ruleset_fd);

}  // namespace morvik::plataforma
