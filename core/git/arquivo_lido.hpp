#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/erro.hpp"

// What the listing of a repository's programs read, known well enough to
// tell whether it must be read again: a file's identity by stat, and the
// digest of what it holds.
namespace morvik::git {

// A path as stat found it, the link itself or what it leads to; a missing
// path is an identity too, so one appearing reads the listing again.
struct ArquivoLido {
  std::filesystem::path caminho{};
  bool segue_link = false;
  // Only what it is (device, inode, type and mode): for a folder on the way
  // to a file, whose times change with every name added beside it.
  bool so_identidade = false;
  bool existe = false;
  std::uint64_t dispositivo = 0;
  std::uint64_t inode = 0;
  std::uint64_t tamanho = 0;
  std::uint32_t modo = 0;
  std::int64_t modificado_ns = 0;
  std::int64_t alterado_ns = 0;

  bool operator==(const ArquivoLido&) const = default;
};

ArquivoLido arquivo_lido(const std::filesystem::path& caminho, bool segue_link, bool so_identidade = false);

// Whether every path is as it was read. Thread: any.
bool nada_mudou(const std::vector<ArquivoLido>& lidos);

// The SHA-256 of what a program path runs: a regular file's content, or for
// a link where it points and the content there. Empty for a path that holds
// no file. A file that exists and cannot be read is an error: what it runs
// cannot be told apart from another.
Resultado<std::string> digesto_do_arquivo(const std::filesystem::path& caminho);

std::string sha256_hex(std::string_view text);

}  // namespace morvik::git
