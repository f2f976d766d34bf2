/*
 * Serves HTTP over loopback from one background thread, so tests can check what a client sent and
 * how it copes with slow or cut replies. The thread accepts a connection, reads up to the blank
 * line after the headers, records the request, asks the handler for a reply, sends it and closes.
 * The request list is shared with the test under a mutex, and an atomic flag ends the loops.
 * TableHttpServer supplies a handler that looks targets up in a map.
 */
#include "tests/support/http_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace morvik::test {

namespace {

bool same_name(std::string_view a, std::string_view b) {
  // The characters are taken as unsigned because std::tolower is undefined for negative values
  // other than EOF.
  return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a client that hung
    // up into an error return instead of a SIGPIPE that would end the test program.
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

HttpRequest parse_request(std::string_view head) {
  HttpRequest request;
  const auto first_end = head.find("\r\n");
  const std::string_view first = head.substr(0, first_end);
  const auto space = first.find(' ');
  request.method = std::string(first.substr(0, space));
  const std::string_view rest = first.substr(space + 1);
  request.target = std::string(rest.substr(0, rest.find(' ')));
  std::size_t at = first_end + 2;
  while (at < head.size()) {
    const auto end = head.find("\r\n", at);
    const std::string_view line = head.substr(at, end - at);
    // The caller cuts the head before the blank line, so the last header has no CRLF and parsing
    // ends there.
    at = end == std::string_view::npos ? head.size() : end + 2;
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    request.headers.emplace_back(std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
  }
  return request;
}

}  // namespace

std::optional<std::string> HttpRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (same_name(key, name)) return value;
  }
  return std::nullopt;
}

// The port stays 0 in the bind, so the system picks a free one and getsockname reads it back. The
// thread starts last, once the listener and port_ are ready.
LoopbackHttpServer::LoopbackHttpServer(Handler handler) : handler_(std::move(handler)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("loopback server: cannot listen");
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

// The listener is closed after the join, so the thread cannot poll a closed or reused descriptor.
// The join waits for a connection being answered, which may take up to five seconds for each wait
// on a silent client.
LoopbackHttpServer::~LoopbackHttpServer() {
  stopping_ = true;
  thread_.join();
  ::close(listener_);
}

std::string LoopbackHttpServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<HttpRequest> LoopbackHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void LoopbackHttpServer::serve() {
  while (!stopping_) {
    pollfd waiting{listener_, POLLIN, 0};
    // Wakes every 50 ms without a client so that stopping_ is noticed.
    if (::poll(&waiting, 1, 50) <= 0) continue;
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    answer(connection);
    ::close(connection);
  }
}

void LoopbackHttpServer::answer(int connection) {
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos) {
    pollfd waiting{connection, POLLIN, 0};
    // A client silent for five seconds is dropped, and its request is not recorded.
    if (::poll(&waiting, 1, 5000) <= 0) return;
    const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
    if (got <= 0) return;
    head.append(buffer, static_cast<std::size_t>(got));
  }
  HttpRequest request = parse_request(head.substr(0, head.find("\r\n\r\n")));
  {
    std::lock_guard lock(mutex_);
    // Recorded before the reply goes out, so a client that has its answer will find the request in
    // requests(). The lock is released before the handler runs, so a handler may call requests()
    // itself.
    requests_.push_back(request);
  }
  const HttpReply reply = handler_(request);
  std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " Reply\r\n";
  for (const auto& [key, value] : reply.headers) out += key + ": " + value + "\r\n";
  out += "Connection: close\r\n\r\n";
  if (reply.pause_before_body.count() > 0) {
    if (!send_all(connection, out)) return;
    out.clear();
    // Silent until the pause ends, the client hangs up or the server stops.
    const auto until = std::chrono::steady_clock::now() + reply.pause_before_body;
    while (!stopping_ && std::chrono::steady_clock::now() < until) {
      pollfd gone{connection, POLLRDHUP, 0};
      // Any event here means the client hung up or the connection failed, so the body is not sent.
      if (::poll(&gone, 1, 50) > 0) return;
    }
  }
  // With a 10-byte body, a Content-Length of 10 and body_bytes_sent 4, the client gets 4 bytes and
  // then the end of the stream. A count above the body's size sends the whole body.
  out += std::string_view(reply.body).substr(0, reply.body_bytes_sent.value_or(reply.body.size()));
  send_all(connection, out);
  ::shutdown(connection, SHUT_WR);
}

// The server thread starts while server_ is being built and its handler reads `replies`. That map
// must stay declared before server_, so that it is built first and destroyed after the thread has
// ended.
TableHttpServer::TableHttpServer()
    : server_([this](const HttpRequest& request) {
        const auto found = replies.find(request.target);
        if (found != replies.end()) return found->second;
        HttpReply missing;
        missing.status = 404;
        return missing;
      }) {}

void TableHttpServer::serve(const std::string& target, std::string body) {
  HttpReply reply;
  // The size is taken before the body is moved from. Serving the same target again replaces its
  // reply.
  reply.headers = {{"Content-Length", std::to_string(body.size())}};
  reply.body = std::move(body);
  replies[target] = std::move(reply);
}

}  // namespace morvik::test
