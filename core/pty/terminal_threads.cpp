#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/base/utf8.hpp"
#include "core/pty/cursor_query.hpp"
#include "core/pty/manager_state.hpp"
#include "core/pty/paste_mode.hpp"

namespace morvik::pty {
namespace {

using ReaderClock = std::chrono::steady_clock;

// The first read of a burst, before its batch exists, goes to the stack,
// whose touched pages stay with the thread; a read gives at most 4 KiB.
constexpr std::size_t kReadSize = 4096;
// A terminal that prints without pause is handed on in pieces of what it
// printed over a few milliseconds, up to a limit, instead of one piece per
// read (a read gives at most 4 KiB, often less). Output after a quiet spell
// goes at once: an echoed key waits for nothing. The limit stays small
// because the allocator keeps what a reader thread freed: larger pieces
// would leave every pane that once streamed holding more memory.
constexpr std::chrono::milliseconds kBatchWindow{4};
constexpr std::size_t kBatchLimit = 16 * 1024;
// The most an incomplete UTF-8 sequence at a piece's end can hold.
constexpr std::size_t kUtf8Carry = 3;

// Adds a read to the batch, less a cursor query at the start of the output,
// which is answered here.
void append_read(std::string& batch, CursorQueryFilter& filter, std::string_view bytes, const ReaderStart& start) {
  // Sized once per batch: growing it step by step leaves more memory with
  // the allocator than the batch itself ever holds. The room past the limit
  // takes a character the previous piece cut, which the decoder puts in front.
  if (batch.capacity() < kBatchLimit + kUtf8Carry) batch.reserve(kBatchLimit + kUtf8Carry);
  if (!filter.active()) {
    batch.append(bytes);
    return;
  }
  auto filtered = filter.filter(bytes);
  if (filtered.found) {
    // Through the manager, so the answer goes to this terminal only and
    // never interleaves with another write.
    reply_cursor_position(start.state, start.pane, start.generation);
  }
  batch.append(filtered.bytes);
}

}  // namespace

void pty_reader_loop(ReaderStart start) {
  CursorQueryFilter filter;
  PasteModeWatch paste_mode;
  Utf8StreamDecoder utf8;
  std::string batch;
  ReaderClock::time_point last_delivery{};
  auto deliver = [&](std::string bytes) {
    last_delivery = ReaderClock::now();
    if (bytes.empty()) return;
    start.bracketed_paste->store(paste_mode.feed(bytes), std::memory_order_relaxed);
    {
      std::lock_guard lock(start.scrollback->mutex);
      start.scrollback->scrollback.append(bytes);
    }
    auto decoded = utf8.feed_owned(std::move(bytes));
    if (decoded.text.empty()) return;
    start.flow->sent(decoded.utf16_units);
    start.state->on_event(PtyOutput{start.pane, std::move(decoded.text)});
  };
  // Handing the batch on leaves it without memory of its own, so a pane that
  // went quiet keeps none.
  auto deliver_batch = [&] { deliver(std::exchange(batch, std::string())); };

  char buffer[kReadSize];
  while (true) {
    // Nothing is held back while the reader waits for the view: every piece
    // handed on so far is counted.
    if (batch.empty()) start.flow->wait_for_room();
    std::optional<std::chrono::milliseconds> wait;
    if (!batch.empty()) {
      wait = std::max(std::chrono::ceil<std::chrono::milliseconds>(last_delivery + kBatchWindow - ReaderClock::now()),
                      std::chrono::milliseconds{0});
    }
    // Never past the limit, so the batch needs no more than its one allocation.
    const std::size_t room = kBatchLimit - batch.size();
    std::optional<std::size_t> n;
    if (!batch.empty() && !filter.active()) {
      // Within a burst the read goes straight into the batch, uncopied.
      const std::size_t had = batch.size();
      batch.resize_and_overwrite(had + room, [&](char* data, std::size_t) {
        n = start.reader.read(data + had, room, wait);
        return had + n.value_or(0);
      });
    } else {
      // The first read of a burst: the batch is made only once output came.
      n = start.reader.read(buffer, std::min(sizeof buffer, room), wait);
      if (n && *n > 0) append_read(batch, filter, std::string_view(buffer, *n), start);
    }
    if (!n) {
      deliver_batch();  // quiet for the rest of the window
      continue;
    }
    if (*n == 0) break;
    if (batch.size() >= kBatchLimit || ReaderClock::now() - last_delivery >= kBatchWindow) {
      deliver_batch();
    }
  }
  deliver_batch();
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
  start.state->on_event(PtyExit{std::move(start.pane), std::move(snapshot), code, start.generation});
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
  // Outside the lock: closing the master ends the reader's stream, which
  // is then drained whatever the view has taken.
  master.reset();
  start.flow->end();
}

}  // namespace morvik::pty
