/*
 * Names the speech model's files on disk, tells whether the model is ready and how large it is,
 * deletes it, and hashes a file. The paths all derive from one ModelLocation, so the functions
 * agree on names without sharing any state. The two queries turn file errors into plain answers
 * (false or 0), while deleting and hashing return a Resultado whose error carries a translated
 * text.
 */
#include "core/voice/model_files.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "core/base/erro_texto.hpp"
#include "core/base/idioma.hpp"
#include "core/base/last_error.hpp"
#include "core/base/unique_fd.hpp"
#include "core/plataforma/pastas.hpp"

namespace morvik::voice {

namespace fs = std::filesystem;

std::string could_not_write_model(std::string_view reason) {
  return fmt::format(fmt::runtime(tr("não foi possível gravar o modelo: {}", "couldn’t write the model: {}")), reason);
}

ModelLocation whisper_model_dir() {
  fs::path base;
  if (const char* local = std::getenv("LOCALAPPDATA"); local && *local) {
    base = local;
  } else if (auto data = plataforma::local_app_data_dir()) {
    base = *data;
  }
  return ModelLocation{base / "Morvik" / "modelos"};
}

fs::path whisper_model_path(const ModelLocation& location) { return location.folder / whisper_model_name; }

fs::path whisper_model_partial_path(const ModelLocation& location) {
  // Only the last extension is swapped and the dot is added here: "…-q5_0.bin" becomes
  // "…-q5_0.parcial".
  return whisper_model_path(location).replace_extension("parcial");
}

fs::path whisper_model_ok_path(const ModelLocation& location) {
  return whisper_model_path(location).replace_extension("ok");
}

bool whisper_model_installed(const ModelLocation& location) {
  std::error_code ec;
  // The error_code overloads don't throw, so a path that can't be examined counts as not
  // installed.
  return fs::exists(whisper_model_path(location), ec) && fs::exists(whisper_model_ok_path(location), ec);
}

std::uint64_t whisper_model_size(const ModelLocation& location) {
  std::error_code ec;
  const auto size = fs::file_size(whisper_model_path(location), ec);
  // On failure file_size returns the largest value of its type, so ec has to be checked before the
  // size is used.
  return ec ? 0 : size;
}

Resultado<void> delete_whisper_model(const ModelLocation& location) {
  // The model goes first: if a later removal fails, the marker left alone doesn't count as an
  // installed model.
  for (const fs::path& file :
       {whisper_model_path(location), whisper_model_partial_path(location), whisper_model_ok_path(location)}) {
    std::error_code ec;
    fs::remove(file, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) {
      return falha(
          fmt::format(fmt::runtime(tr("não foi possível apagar o modelo: {}", "could not delete the model: {}")),
                      erro_io_para_texto(ec)));
    }
  }
  return {};
}

Resultado<std::string> sha256_file_hex(const fs::path& file) {
  // Reads the error when called, so it must run straight after the failing call, before another
  // one changes errno.
  const auto system_failure = [] { return falha(could_not_write_model(erro_io_para_texto(last_error()))); };
  const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return system_failure();
  const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
    return falha(could_not_write_model("SHA-256"));
  }
  // The file is hashed in pieces, so memory use doesn't grow with the model's size.
  char buffer[8192];
  while (true) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    // A signal interrupted the read before any byte arrived; the same read is tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return system_failure();
    if (got == 0) break;
    EVP_DigestUpdate(context.get(), buffer, static_cast<std::size_t>(got));
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context.get(), digest, &length);
  std::string hex;
  // Two characters per byte: the 32-byte digest gives 64.
  hex.reserve(2 * length);
  for (unsigned int i = 0; i < length; ++i) hex += fmt::format("{:02x}", digest[i]);
  return hex;
}

}  // namespace morvik::voice
