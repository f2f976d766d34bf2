#pragma once
// A folder whose content is outside input: a project, a mission folder, a
// worktree. Whatever a repository commits or an agent writes there may be a
// symbolic link to anywhere, a FIFO or a device, so every name beneath the
// root is reached from a descriptor of the root, one component at a time,
// without following links. A link on the way is refused with a text naming
// it, and nothing is touched.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/erro.hpp"
#include "core/base/unique_fd.hpp"

namespace morvik {

enum class TipoDeEntrada { arquivo, pasta, link, outro };

struct EntradaDaPasta {
  std::string nome;  // the bare name, byte for byte
  TipoDeEntrada tipo = TipoDeEntrada::outro;
  std::uint64_t tamanho = 0;
  std::uint64_t ligacoes = 1;  // hard links to it
  bool executavel = false;     // someone may run it
  timespec modificado{};
  timespec alterado{};  // status change
};

// Reads larger than this are refused unless a caller gives its own limit.
inline constexpr std::size_t kLimiteDeLeitura = 16 * 1024 * 1024;

class PastaGuardada {
 public:
  // The root as the user named it, made canonical (links above and at the
  // root are the user's own choice). It must be an existing folder.
  static Resultado<PastaGuardada> abrir(const std::filesystem::path& raiz);

  const std::filesystem::path& raiz() const { return raiz_; }
  // The root's own descriptor, for a child to start in this very folder
  // (fchdir); it stays the folder's.
  int descritor() const { return fd_->get(); }

  // `dentro` is relative to the root, or absolute and lexically beneath it
  // (beneath the root as named, or as made canonical); ".." is refused. The
  // root itself is "" or ".".
  std::filesystem::path caminho(const std::filesystem::path& dentro) const;

  // A folder beneath as a root of its own, missing folders created when
  // asked.
  Resultado<PastaGuardada> subpasta(const std::filesystem::path& dentro, bool criar = false) const;

  // What the name is, without following it; none when it does not exist.
  Resultado<std::optional<EntradaDaPasta>> entrada(const std::filesystem::path& dentro) const;

  // The content of a regular file, at most `limite` bytes (more is refused);
  // none when it does not exist. A FIFO, device or link is refused without
  // ever blocking.
  Resultado<std::optional<std::string>> ler(const std::filesystem::path& dentro,
                                            std::size_t limite = kLimiteDeLeitura) const;

  // Replaces the file by a new one written through an exclusive temporary
  // beside it, then renamed over it, so a reader never sees a half-written
  // file. The parent must exist.
  Resultado<void> gravar(const std::filesystem::path& dentro, std::string_view conteudo, mode_t modo = 0644) const;
  // gravar only when the content differs, so an unchanged file keeps its
  // modification time. True when it wrote.
  Resultado<bool> gravar_se_mudou(const std::filesystem::path& dentro, std::string_view conteudo,
                                  mode_t modo = 0644) const;

  // Copies a regular file of this folder over `para` under `destino`, the
  // same way gravar writes.
  Resultado<void> copiar(const std::filesystem::path& de, const PastaGuardada& destino,
                         const std::filesystem::path& para, mode_t modo = 0644) const;

  // Creates the folder and every missing one above it.
  Resultado<void> criar_pastas(const std::filesystem::path& dentro) const;

  // The folder's entries in byte order of their names, links among them as
  // links; none when the folder does not exist.
  Resultado<std::optional<std::vector<EntradaDaPasta>>> listar(const std::filesystem::path& dentro) const;

  // Removes a file, a link (never its target) or an empty folder. False when
  // nothing was there.
  Resultado<bool> remover(const std::filesystem::path& dentro) const;
  // Removes the name and, for a folder, everything under it. A link inside
  // is removed as a link; a mount point anywhere below is refused before it
  // is entered. False when nothing was there.
  Resultado<bool> remover_tudo(const std::filesystem::path& dentro) const;

  // Renames within the root; `substituir` false refuses an existing target.
  Resultado<void> renomear(const std::filesystem::path& de, const std::filesystem::path& para,
                           bool substituir = true) const;

  // Opens a regular file (`flags` as open(2) takes them, O_NOFOLLOW and
  // O_CLOEXEC always added), for locks and appends.
  Resultado<UniqueFd> abrir_arquivo(const std::filesystem::path& dentro, int flags, mode_t modo = 0644) const;

  // The absolute path of the name once no link lies on the way to it (the
  // part that exists is checked), for handing to another program.
  Resultado<std::filesystem::path> conferir(const std::filesystem::path& dentro) const;

 private:
  using Escrita = std::function<Resultado<void>(int fd, const std::filesystem::path& caminho)>;
  Resultado<void> gravar_com(const std::filesystem::path& dentro, mode_t modo, const Escrita& escrever) const;

  PastaGuardada(std::filesystem::path raiz, std::filesystem::path dada, std::shared_ptr<const UniqueFd> fd)
      : raiz_(std::move(raiz)), dada_(std::move(dada)), fd_(std::move(fd)) {}

  std::filesystem::path raiz_;
  // The root as it was named, for absolute names built from it.
  std::filesystem::path dada_;
  std::shared_ptr<const UniqueFd> fd_;  // shared so copies of the folder stay cheap
};

// The text of a refused link, for callers that find one themselves.
std::string texto_de_link_recusado(const std::filesystem::path& link);

}  // namespace morvik
