#pragma once
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace morvik::test {

struct HttpRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;

  // The header of that name, compared without regard to case.
  std::optional<std::string> header(std::string_view name) const;
};

// What the server answers. Headers are sent exactly as given (no
// Content-Length is added); the connection closes after the body, or after
// `body_bytes_sent` bytes of it to play a dropped connection.
struct HttpReply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::optional<std::size_t> body_bytes_sent;
  // Headers first, then silence; a client that hangs up ends it.
  std::chrono::milliseconds pause_before_body{0};
};

// An HTTP/1.1 server on 127.0.0.1 with an ephemeral port, one connection at a
// time, for tests that need a server that can misbehave.
class LoopbackHttpServer {
 public:
  using Handler = std::function<HttpReply(const HttpRequest&)>;

  explicit LoopbackHttpServer(Handler handler);
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  std::string url(std::string_view path) const;
  std::vector<HttpRequest> requests() const;

 private:
  void serve();
  void answer(int connection);

  Handler handler_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<HttpRequest> requests_;
  std::thread thread_;
};

// A loopback server answering each target from a table (404 for the rest).
// Fill the table before the code under test asks: it is read on the server's
// thread unguarded.
class TableHttpServer {
 public:
  TableHttpServer();

  // A 200 reply carrying `body` with its Content-Length.
  void serve(const std::string& target, std::string body);
  std::string url(std::string_view path) const { return server_.url(path); }

  std::map<std::string, HttpReply> replies;

 private:
  LoopbackHttpServer server_;
};

}  // namespace morvik::test
