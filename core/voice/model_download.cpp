/*
 * Downloads the speech model into a partial file, checks its SHA-256 and only then gives it its
 * final name, writing a marker file last. fetch_whisper_model prepares the folder and the client,
 * and download_whisper_model asks for the bytes after those already on disk. The client hands the
 * answer to PartialFileWriter, whose begin opens the file and whose body appends to it. How the
 * request ended then decides between an error, one restart from zero, and verification. The
 * partial file is the state shared between attempts: an interrupted transfer leaves it in place,
 * and a wrong digest removes it.
 */
#include "core/voice/model_download.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "core/base/ascii.hpp"
#include "core/base/erro_texto.hpp"
#include "core/base/idioma.hpp"
#include "core/base/last_error.hpp"
#include "core/base/unique_fd.hpp"
#include "core/base/utf8.hpp"

#ifndef MORVIK_WHISPER_MODEL_URL
#error "MORVIK_WHISPER_MODEL_URL must name the built-in model address"
#endif
#ifndef MORVIK_WHISPER_MODEL_SHA256
#error "MORVIK_WHISPER_MODEL_SHA256 must give the built-in model's digest"
#endif

namespace morvik::voice {

namespace fs = std::filesystem;

std::string_view builtin_model_url() { return MORVIK_WHISPER_MODEL_URL; }
std::string_view builtin_model_digest() { return MORVIK_WHISPER_MODEL_SHA256; }

std::string whisper_model_url() {
  if (const char* own = std::getenv("MORVIK_MODELO_URL")) {
    const std::string_view trimmed = trim_unicode_whitespace(own);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return std::string(builtin_model_url());
}

namespace {

std::string download_failed(std::string_view reason) {
  // The translated pattern is chosen at run time, so fmt::runtime is needed: fmt otherwise checks
  // format strings at compile time.
  return fmt::format(fmt::runtime(tr("falha ao baixar o modelo: {}", "failed to download the model: {}")), reason);
}

std::string system_error_text(int error) { return erro_io_para_texto(os_error(error)); }

// The first byte a "Content-Range: bytes <first>-<last>/<total>" answer starts at.
std::optional<std::uint64_t> range_start(const HttpResponse& response) {
  const auto range = response.header("Content-Range");
  if (!range) return std::nullopt;
  std::string_view text = *range;
  if (!text.starts_with("bytes ")) return std::nullopt;
  text.remove_prefix(6);
  return parse_decimal<std::uint64_t>(text.substr(0, text.find('-')));
}

// Compares hex digests without regard to case. The length check keeps the index inside both texts,
// and the unsigned char casts are needed because tolower is undefined for negative values.
bool digest_matches(std::string_view actual, std::string_view expected) {
  if (actual.size() != expected.size()) return false;
  for (std::size_t i = 0; i < actual.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(actual[i])) != std::tolower(static_cast<unsigned char>(expected[i])))
      return false;
  }
  return true;
}

std::uint64_t file_size_or_zero(const fs::path& file) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  // A missing file, or one whose size cannot be read, counts as empty, which makes the caller
  // request the whole model.
  return ec ? 0 : size;
}

// Expects a partial file whose digest has already been matched. The marker comes after the rename,
// so a failure in between leaves the model without a new marker and returns an error.
Resultado<void> finish(const ModelLocation& location, std::string_view expected_digest) {
  std::error_code ec;
  fs::rename(whisper_model_partial_path(location), whisper_model_path(location), ec);
  if (ec) return falha(could_not_write_model(erro_io_para_texto(ec)));

  const UniqueFd marker(
      ::open(whisper_model_ok_path(location).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!marker.valid()) return falha(could_not_write_model(system_error_text(errno)));
  std::string_view rest = expected_digest;
  // write may take fewer bytes than asked or be interrupted by a signal, so the loop goes on with
  // what is left.
  while (!rest.empty()) {
    const ssize_t wrote = ::write(marker.get(), rest.data(), rest.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return falha(could_not_write_model(system_error_text(errno)));
    rest.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return {};
}

Resultado<void> verify_and_finish(const ModelLocation& location, std::string_view expected_digest) {
  const fs::path partial = whisper_model_partial_path(location);
  auto digest = sha256_file_hex(partial);
  // Failing to read the file says nothing about its content, so the partial file is kept here.
  if (!digest) return std::unexpected(digest.error());
  if (!digest_matches(*digest, expected_digest)) {
    std::error_code ignored;
    // Resuming after wrong bytes could not give the right digest, so the file is deleted and the
    // next attempt starts from zero.
    fs::remove(partial, ignored);
    return falha(tr("modelo corrompido: o download não confere; tente de novo",
                    "corrupted model: the download does not match; try again"));
  }
  return finish(location, expected_digest);
}

std::string interrupted() { return std::string(tr("download do modelo interrompido", "model download interrupted")); }

// Writes the body into the partial file: appended to what is there for a
// continuation (206), from empty otherwise.
class PartialFileWriter final : public HttpBodyReader {
 public:
  // Keeps references to the location, the address and the progress callback, which must outlive
  // the writer. The offset is the size of the partial file when the request is made.
  PartialFileWriter(const ModelLocation& location, const std::string& url, std::uint64_t offset,
                    const DownloadProgress& progress, std::stop_token stop)
      : location_(location), url_(url), offset_(offset), progress_(progress), stop_(std::move(stop)) {}

  bool begin(const HttpResponse& response) override {
    // Checked before the file is opened, so a stop that is already requested cannot truncate the
    // partial file.
    if (stopped()) return false;
    const bool continuation = response.status == 206;
    if (continuation) {
      // A 206 without a readable start is accepted as continuing at the offset. Only a start that
      // is known to differ is refused.
      if (const auto start = range_start(response); start && *start != offset_) {
        // The server answered a different range than the one asked for: what
        // it sends would not line up with the partial file.
        misaligned_ = true;
        return false;
      }
    } else {
      // Any other answer carries the file from its first byte, so the count restarts and O_TRUNC
      // below drops the old content.
      offset_ = 0;
    }
    total_ = announced_total(response, offset_, url_);
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (continuation ? O_APPEND : O_TRUNC);
    fd_ = ::open(whisper_model_partial_path(location_).c_str(), flags, 0644);
    if (fd_ < 0) {
      error_ = could_not_write_model(system_error_text(errno));
      return false;
    }
    // Counting starts at the bytes already on disk, so progress after a resume does not fall back
    // to zero.
    done_ = offset_;
    return true;
  }

  bool body(std::span<const char> bytes) override {
    if (stopped()) return false;
    while (!bytes.empty()) {
      const ssize_t wrote = ::write(fd_, bytes.data(), bytes.size());
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote < 0) {
        error_ = could_not_write_model(system_error_text(errno));
        return false;
      }
      bytes = bytes.subspan(static_cast<std::size_t>(wrote));
      done_ += static_cast<std::uint64_t>(wrote);
    }
    // Reported after the bytes are written. With no known total, the done count stands in for it,
    // so both values are equal.
    if (progress_) progress_(done_, total_.value_or(done_));
    return true;
  }

  ~PartialFileWriter() override {
    if (fd_ >= 0) ::close(fd_);
  }

  Resultado<void> close() {
    if (fd_ < 0) return {};
    // The descriptor is cleared before the result is looked at, so the destructor cannot close it
    // a second time. A write error may surface only at close, which is why the result is reported.
    const int result = ::close(std::exchange(fd_, -1));
    if (result != 0 && errno != EINTR) return falha(could_not_write_model(system_error_text(errno)));
    return {};
  }

  bool misaligned() const { return misaligned_; }
  const std::string& error() const { return error_; }
  std::uint64_t done() const { return done_; }
  std::optional<std::uint64_t> total() const { return total_; }

 private:
  const ModelLocation& location_;
  const std::string& url_;
  std::uint64_t offset_;
  // Records the interruption text as well as answering, so begin and body can simply return false.
  bool stopped() {
    if (!stop_.stop_requested()) return false;
    error_ = interrupted();
    return true;
  }

  const DownloadProgress& progress_;
  std::stop_token stop_;
  int fd_ = -1;
  std::optional<std::uint64_t> total_;
  std::uint64_t done_ = 0;
  bool misaligned_ = false;
  std::string error_;
};

}  // namespace

std::optional<std::uint64_t> announced_total(const HttpResponse& response, std::uint64_t offset, std::string_view url) {
  if (response.status == 206) {
    if (const auto range = response.header("Content-Range")) {
      const auto slash = range->rfind('/');
      if (slash != std::string::npos) {
        // A total of "*" does not parse and falls through to the length. With offset 1000 and
        // Content-Length 2000 the result is 3000.
        if (auto total = parse_decimal<std::uint64_t>(std::string_view(*range).substr(slash + 1))) return total;
      }
    }
    if (const auto length = response.header("Content-Length")) {
      if (auto value = parse_decimal<std::uint64_t>(*length)) return *value + offset;
    }
  } else if (const auto length = response.header("Content-Length")) {
    // Outside 206 the length already covers the whole file, so the offset is not added.
    if (auto value = parse_decimal<std::uint64_t>(*length)) return value;
  }
  if (url == builtin_model_url()) return builtin_model_size;
  return std::nullopt;
}

Resultado<void> download_whisper_model(const ModelLocation& location, HttpClient& client, const std::string& url,
                                       std::string_view expected_digest, const DownloadProgress& progress,
                                       bool restart_allowed, std::stop_token stop) {
  const fs::path partial = whisper_model_partial_path(location);
  const std::uint64_t offset = file_size_or_zero(partial);
  // Removes the partial file and runs the download again with restart_allowed false, which limits
  // the work to one restart even if the server repeats its answer.
  const auto start_over = [&]() -> Resultado<void> {
    std::error_code ignored;
    fs::remove(partial, ignored);
    return download_whisper_model(location, client, url, expected_digest, progress, false, stop);
  };

  PartialFileWriter writer(location, url, offset, progress, stop);
  const HttpGetResult result = client.get(url, offset > 0 ? std::optional(offset) : std::nullopt, writer, stop);

  switch (result.end) {
    case HttpGetResult::End::http_status:
      // 416 is what a server answers when the range starts at or past the end. The partial file
      // may then be the complete model, so its digest is tried before it is thrown away.
      if (result.status == 416) {
        std::error_code ec;
        if (fs::exists(partial, ec)) {
          if (auto digest = sha256_file_hex(partial); digest && digest_matches(*digest, expected_digest)) {
            const std::uint64_t size = file_size_or_zero(partial);
            if (progress) progress(size, size);
            return finish(location, expected_digest);
          }
        }
        if (restart_allowed) return start_over();
        return falha(tr("falha ao baixar o modelo: intervalo pedido inválido (416)",
                        "failed to download the model: invalid requested range (416)"));
      }
      return falha(download_failed(result.description));
    case HttpGetResult::End::failed: return falha(download_failed(result.description));
    case HttpGetResult::End::stopped:
      if (writer.misaligned()) {
        if (restart_allowed) return start_over();
        return falha(tr("falha ao baixar o modelo: o servidor não continuou do ponto pedido",
                        "failed to download the model: the server did not resume where asked"));
      }
      // A stop can arrive while no bytes come, when neither begin nor body ran to record a text,
      // so the token is asked first. Otherwise the writer's own file error is reported.
      return falha(stop.stop_requested() ? interrupted() : writer.error());
    case HttpGetResult::End::body_ended: break;
  }

  // Closed before hashing, so a late write error is reported as such and not as a corrupted model.
  if (auto closed = writer.close(); !closed) return closed;
  // A short body, such as 1200 of 3000 bytes, is reported before the digest check, which would
  // delete a partial file that can still be resumed.
  if (writer.total() && writer.done() < *writer.total()) {
    return falha(
        tr("falha ao baixar o modelo: conexão interrompida", "failed to download the model: connection interrupted"));
  }
  return verify_and_finish(location, expected_digest);
}

Resultado<void> fetch_whisper_model(const ModelLocation& location, const std::string& url,
                                    std::string_view expected_digest, const DownloadProgress& progress,
                                    std::stop_token stop) {
  std::error_code ec;
  fs::create_directories(location.folder, ec);
  if (ec) {
    return falha(fmt::format(
        fmt::runtime(tr("não foi possível criar a pasta do modelo: {}", "couldn’t create the model folder: {}")),
        erro_io_para_texto(ec)));
  }
  HttpClient client(std::chrono::seconds(30), location.read_timeout);
  return download_whisper_model(location, client, url, expected_digest, progress, true, std::move(stop));
}

}  // namespace morvik::voice
