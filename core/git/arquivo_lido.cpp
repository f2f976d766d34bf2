/*
 * Takes snapshots of paths by stat and digests of what they hold, so that a caller can tell
 * whether something read earlier has changed. `nada_mudou` takes each snapshot again through
 * `arquivo_lido` and compares, without opening a file; `digesto_do_arquivo` reads the bytes,
 * through `content_digest` and `sha256_hex`. No state is kept between calls.
 */
#include "core/git/arquivo_lido.hpp"

#include <sys/stat.h>

#include <algorithm>

#include <openssl/evp.h>

#include "core/base/pasta_guardada.hpp"

namespace morvik::git {
namespace {

std::int64_t nanoseconds(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// A regular file's content, read from its own folder so no link on the way
// is taken for it.
Resultado<std::string> content_digest(const std::filesystem::path& file) {
  const auto folder = PastaGuardada::abrir(file.parent_path());
  if (!folder) return std::unexpected(folder.error());
  const auto read = folder->ler(file.filename());
  if (!read) return std::unexpected(read.error());
  if (!*read) return std::string{};
  return sha256_hex(**read);
}

}  // namespace

ArquivoLido arquivo_lido(const std::filesystem::path& caminho, bool segue_link, bool so_identidade) {
  ArquivoLido lido{.caminho = caminho, .segue_link = segue_link, .so_identidade = so_identidade};
  struct stat info {};
  const int rc = segue_link ? ::stat(caminho.c_str(), &info) : ::lstat(caminho.c_str(), &info);
  // Any failure of stat ends here, a denied folder as much as a missing path, so two failed looks
  // at one path compare equal.
  if (rc != 0) return lido;
  lido.existe = true;
  lido.dispositivo = info.st_dev;
  lido.inode = info.st_ino;
  lido.modo = info.st_mode;
  if (so_identidade) return lido;
  lido.tamanho = static_cast<std::uint64_t>(info.st_size);
  lido.modificado_ns = nanoseconds(info.st_mtim);
  lido.alterado_ns = nanoseconds(info.st_ctim);
  return lido;
}

bool nada_mudou(const std::vector<ArquivoLido>& lidos) {
  return std::ranges::all_of(lidos, [](const ArquivoLido& lido) {
    // The recorded flags go back in, since a link seen by lstat would differ from its target seen
    // by stat with nothing changed on disk.
    return arquivo_lido(lido.caminho, lido.segue_link, lido.so_identidade) == lido;
  });
}

std::string sha256_hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) != 1) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: the byte 0x3f becomes `3`, then `f`.
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0xf];
  }
  return hex;
}

Resultado<std::string> digesto_do_arquivo(const std::filesystem::path& caminho) {
  std::error_code error;
  const auto status = std::filesystem::symlink_status(caminho, error);
  if (error || !std::filesystem::exists(status)) return std::string{};
  if (std::filesystem::is_symlink(status)) {
    const auto target = std::filesystem::read_symlink(caminho, error);
    if (error) return falha(error.message());
    const auto real = std::filesystem::canonical(caminho, error);
    // A link to nothing runs nothing until its target appears, and then the
    // target's identity differs.
    std::string there;
    if (!error && std::filesystem::is_regular_file(real)) {
      auto digest = content_digest(real);
      if (!digest) return std::unexpected(digest.error());
      there = std::move(*digest);
    }
    // The target's path is hashed with the content, so a link turned to another file with the same
    // bytes still gets another digest.
    return sha256_hex("link:" + target.native() + "\n" + there);
  }
  if (!std::filesystem::is_regular_file(status)) return std::string{};
  return content_digest(caminho);
}

}  // namespace morvik::git
