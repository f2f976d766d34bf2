/*
 * Runs one blocking GET through libcurl and streams the answer to a reader. The callbacks share
 * one Transfer: each request's address is put to the reader first, headers are gathered as they
 * come, and the reader's begin runs once before any body bytes reach it. A refusal by the reader
 * or a stop request sets the transfer's stopped flag. That flag is looked at before curl's own
 * code, because a callback that aborts also makes curl report an error.
 */
#include "core/rede/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <stop_token>

namespace morvik::rede {

namespace {

bool same_name(std::string_view a, std::string_view b) {
  // Taken as unsigned char because tolower is undefined for negative values other than EOF.
  return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

void init_curl_once() {
  // A local static is initialised once even when several threads make their first request
  // together; the later ones wait for it.
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)initialised;
}

// What the callbacks reach through their user pointer. It lives on the stack of get, which blocks
// until the transfer is over, so the pointer stays valid throughout.
struct Transfer {
  CURL* curl = nullptr;
  HttpBodyReader* reader = nullptr;
  HttpResponse response;
  bool begun = false;
  bool stopped = false;

  long status() const {
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    return code;
  }

  bool begin_once() {
    if (begun) return true;
    // Marked before the reader is asked, so begin is never called a second time, whatever it
    // answers.
    begun = true;
    response.status = status();
    if (!reader->begin(response)) stopped = true;
    return !stopped;
  }
};

// Each answer (a redirect, the final one) starts with its status line; only
// the last block of headers is kept.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    transfer->response.headers.clear();
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
    // Only the first colon splits the line: "A: b:c" gives the name "A" and the value "b:c".
    transfer->response.headers.emplace_back(std::string(trim(line.substr(0, colon))),
                                            std::string(trim(line.substr(colon + 1))));
  }
  // Lines that were not kept, such as the blank one ending the block, count as taken too; any
  // other number would make curl fail the transfer.
  return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  const long status = transfer->status();
  if (status >= 300 && status < 400) return bytes;  // the body of a redirect being followed
  if (!transfer->begin_once()) return CURL_WRITEFUNC_ERROR;
  if (!transfer->reader->body(std::span<const char>(data, bytes))) {
    transfer->stopped = true;
    return CURL_WRITEFUNC_ERROR;
  }
  return bytes;
}

// Runs before each request of the transfer, redirects' included, when the
// address being asked is the effective one.
int before_request(void* user, char*, char*, int, int) {
  auto* transfer = static_cast<Transfer*>(user);
  const char* url = nullptr;
  curl_easy_getinfo(transfer->curl, CURLINFO_EFFECTIVE_URL, &url);
  if (transfer->reader->address_allowed(url ? url : "")) return CURL_PREREQFUNC_OK;
  transfer->stopped = true;
  return CURL_PREREQFUNC_ABORT;
}

// The transfer on a multi handle, whose wait for bytes a stop asked from
// another thread wakes at once: a stalled server sends nothing that would
// let a reader see it. `stopped` tells that the stop ended it.
CURLcode perform(CURL* c, const std::stop_token& stop, bool& stopped) {
  // With no stop source behind the token nobody can ask for a stop, so the plain blocking call
  // will do.
  if (!stop.stop_possible()) return curl_easy_perform(c);
  const std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi(curl_multi_init(), curl_multi_cleanup);
  if (!multi || curl_multi_add_handle(multi.get(), c) != CURLM_OK) return CURLE_FAILED_INIT;
  // Stays a failure unless a finished message replaces it, so leaving the loop on a multi error is
  // not taken for success.
  CURLcode result = CURLE_FAILED_INIT;
  {
    // The inner scope ends this callback before the multi handle is cleaned up; its destructor
    // waits for a call running on another thread. If the stop was asked for earlier, the callback
    // runs right here and the first check below ends the loop.
    const std::stop_callback wake(stop, [&] { curl_multi_wakeup(multi.get()); });
    for (bool done = false; !done;) {
      // A wake-up sent between this check and the poll is not lost: curl keeps it and the next
      // poll returns at once.
      if (stop.stop_requested()) {
        stopped = true;
        break;
      }
      int running = 0;
      if (curl_multi_perform(multi.get(), &running) != CURLM_OK) break;
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        result = message->data.result;
        done = true;
      }
      // 1000 ms is only the longest sleep; socket activity, curl's own timers and the wake-up end
      // it sooner.
      if (!done && curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr) != CURLM_OK) break;
    }
  }
  curl_multi_remove_handle(multi.get(), c);
  return result;
}

}  // namespace

std::optional<std::string> HttpResponse::header(std::string_view name) const {
  for (auto it = headers.rbegin(); it != headers.rend(); ++it) {
    if (same_name(it->first, name)) return it->second;
  }
  return std::nullopt;
}

HttpClient::HttpClient(std::chrono::seconds connect_timeout, std::chrono::seconds read_timeout,
                       std::optional<std::chrono::milliseconds> total_timeout)
    : connect_timeout_(connect_timeout), read_timeout_(read_timeout), total_timeout_(total_timeout) {}

HttpGetResult HttpClient::get(const std::string& url, std::optional<std::uint64_t> range_from, HttpBodyReader& reader,
                              std::stop_token stop) {
  init_curl_once();
  const std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return {HttpGetResult::End::failed, 0, curl_easy_strerror(CURLE_FAILED_INIT)};

  Transfer transfer{curl.get(), &reader, {}, false, false};
  // Starts empty, so that an empty text after the transfer means curl wrote no details and its
  // general text for the code is used.
  char error[CURL_ERROR_SIZE] = {};
  // 100 gives "100-", from byte 100 to the end; 0 gives "0-", which still asks for a range.
  const std::string range = range_from ? std::to_string(*range_from) + "-" : std::string();
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(connect_timeout_.count()));
  // Together with the next option: less than one byte per second for the whole read timeout ends
  // the transfer.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(read_timeout_.count()));
  // A status from 400 ends the transfer with an error code, so the reader never sees the error
  // page as a body.
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  // Keeps curl from using signals for its time-outs, which would not suit a process with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 65536L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "Morvik");
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, before_request);
  curl_easy_setopt(c, CURLOPT_PREREQDATA, &transfer);
  if (range_from) curl_easy_setopt(c, CURLOPT_RANGE, range.c_str());
  if (total_timeout_) curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(total_timeout_->count()));

  const CURLcode code = perform(c, stop, transfer.stopped);
  const std::string description = *error ? error : curl_easy_strerror(code);
  // The status is still 0 here when the stop came before the reader's begin.
  if (transfer.stopped) return {HttpGetResult::End::stopped, transfer.response.status, {}};
  if (code == CURLE_HTTP_RETURNED_ERROR) return {HttpGetResult::End::http_status, transfer.status(), description};
  // A body cut short counts as ended: with 60 of 100 announced bytes the result is body_ended, and
  // comparing the lengths is left to the caller.
  if (code != CURLE_OK && code != CURLE_PARTIAL_FILE) {
    return {HttpGetResult::End::failed, transfer.status(), description, code == CURLE_OPERATION_TIMEDOUT};
  }
  // An empty body never reached on_body, so begin runs here; after a body this returns true at
  // once.
  if (!transfer.begin_once()) return {HttpGetResult::End::stopped, transfer.response.status, {}};
  return {HttpGetResult::End::body_ended, transfer.response.status, {}};
}

}  // namespace morvik::rede
