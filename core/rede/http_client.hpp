#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvik::rede {

// The status and headers of the answer a body belongs to (after redirects).
struct HttpResponse {
  long status = 0;
  std::vector<std::pair<std::string, std::string>> headers;

  // The last header of that name, compared without regard to case; value trimmed.
  std::optional<std::string> header(std::string_view name) const;
};

// Receives one answer as it streams in. `begin` runs once, before the first
// body byte (also for an empty body); returning false from any of these stops
// the transfer.
class HttpBodyReader {
 public:
  virtual ~HttpBodyReader() = default;
  virtual bool begin(const HttpResponse& response) = 0;
  virtual bool body(std::span<const char> bytes) = 0;
  // Asked before each request goes out, the first one's address and every
  // redirect's, once connected and before a byte is sent.
  virtual bool address_allowed(std::string_view url) {
    (void)url;
    return true;
  }
};

struct HttpGetResult {
  enum class End {
    body_ended,   // the body ended, also when the server closed before its announced length
    stopped,      // the reader asked to stop
    http_status,  // the server answered with a status from 400
    failed,       // no connection, a time-out, a broken read ...
  };
  End end = End::failed;
  long status = 0;
  std::string description;  // the client's own description of a failure
  bool timed_out = false;   // a failure because a time limit passed
};

// A blocking HTTP(S) client over libcurl: redirects followed (at most 5),
// only http and https, a connect time-out and a stall limit (no byte for
// `read_timeout`); the whole transfer is limited only when `total_timeout`
// is given.
class HttpClient {
 public:
  HttpClient(std::chrono::seconds connect_timeout, std::chrono::seconds read_timeout,
             std::optional<std::chrono::milliseconds> total_timeout = std::nullopt);

  // GET, with "Range: bytes=<from>-" when `range_from` is set. A stop asked
  // for ends the transfer at once (`stopped`), also while no byte comes.
  HttpGetResult get(const std::string& url, std::optional<std::uint64_t> range_from, HttpBodyReader& reader,
                    std::stop_token stop = {});

 private:
  std::chrono::seconds connect_timeout_;
  std::chrono::seconds read_timeout_;
  std::optional<std::chrono::milliseconds> total_timeout_;
};

}  // namespace morvik::rede
