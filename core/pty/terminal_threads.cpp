#include <string_view>
#include <utility>

#include "core/base/utf8.hpp"
#include "core/pty/cursor_query.hpp"
#include "core/pty/manager_state.hpp"

namespace morvik::pty {
namespace {

constexpr std::size_t kReadSize = 8192;

}  // namespace

void pty_reader_loop(ReaderStart start) {
  CursorQueryFilter filter;
  Utf8StreamDecoder utf8;
  auto deliver = [&](std::string_view bytes) {
    if (bytes.empty()) return;
    {
      std::lock_guard lock(start.scrollback->mutex);
      start.scrollback->scrollback.append(bytes);
    }
    std::string text = utf8.feed(bytes);
    if (!text.empty()) start.state->on_event(PtyOutput{start.pane, std::move(text)});
  };

  char buffer[kReadSize];
  while (const std::size_t n = start.reader.read(buffer, sizeof buffer)) {
    const std::string_view bytes(buffer, n);
    if (!filter.active()) {
      deliver(bytes);
      continue;
    }
    auto filtered = filter.filter(bytes);
    if (filtered.found) {
      // Through the manager, so the answer goes to this terminal only and
      // never interleaves with another write.
      reply_cursor_position(*start.state, start.pane, start.generation);
    }
    deliver(filtered.bytes);
  }
  deliver(filter.finish());
  // Bytes still waiting in the UTF-8 carry are dropped: they are in the
  // scrollback already.

  std::uint32_t code = 1;
  try {
    code = start.exit_code.get();
  } catch (const std::future_error&) {
    // The waiter ended without sending: the code stays 1.
  }

  std::unique_ptr<TerminalSession> session;
  {
    std::lock_guard lock(start.state->sessions_mutex);
    const auto it = start.state->sessions.find(start.pane);
    if (it == start.state->sessions.end() || it->second->generation != start.generation) return;
    session = start.state->remove_session_locked(start.pane);
  }
  // The child ended by itself: what it left running is let go, not ended.
  if (session->job) plataforma::release_job(*std::exchange(session->job, std::nullopt));
  std::string snapshot;
  {
    std::lock_guard lock(start.scrollback->mutex);
    snapshot = start.scrollback->scrollback.snapshot();
  }
  start.state->on_event(PtyExit{std::move(start.pane), std::move(snapshot), code});
}

void pty_child_waiter(WaiterStart start) {
  const auto waited = start.child->wait();
  start.exit_code.set_value(waited ? *waited : 1);
  std::unique_ptr<PtyMaster> master;
  {
    std::lock_guard lock(start.state->sessions_mutex);
    const auto it = start.state->sessions.find(start.pane);
    if (it != start.state->sessions.end() && it->second->generation == start.generation) {
      master = std::move(it->second->master);
    }
  }
  // Outside the lock: closing the master ends the reader's stream.
}

}  // namespace morvik::pty
