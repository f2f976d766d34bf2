#include "core/store/checkpoint_paralelo.hpp"

#include <sqlite3.h>

#include <string>

#include "core/base/thread_body.hpp"
#include "core/store/statement.hpp"

namespace morvik::store {
namespace {

constexpr int kPaginas = 1000;

}  // namespace

CheckpointParalelo::CheckpointParalelo(Store& store) : writer_(store.connection()) {
  const char* file = sqlite3_db_filename(writer_, "main");
  const auto mode =
      detail::query_one(writer_, "PRAGMA journal_mode", {}, [](const detail::Statement& row) { return row.text(0); });
  const auto pages = detail::query_one(writer_, "PRAGMA wal_autocheckpoint", {},
                                       [](const detail::Statement& row) { return row.integer(0); });
  if (file == nullptr || *file == '\0' || !mode || *mode != "wal" || !pages) return;
  // A connection finds the journal at its first read; until then its
  // checkpoints copy nothing.
  if (sqlite3_open_v2(file, &copier_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK ||
      sqlite3_exec(copier_, "SELECT 1 FROM sqlite_schema LIMIT 1", nullptr, nullptr, nullptr) != SQLITE_OK) {
    // The writer keeps its own checkpoints.
    sqlite3_close_v2(copier_);
    copier_ = nullptr;
    return;
  }
  autocheckpoint_ = static_cast<int>(*pages);
  // Takes the place of the writer's automatic checkpoint, which is a hook too.
  sqlite3_wal_hook(writer_, &CheckpointParalelo::on_commit, this);
  thread_ = std::thread([this] { run_thread_body("store", "de checkpoint", [this] { run(); }); });
}

CheckpointParalelo::~CheckpointParalelo() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  sqlite3_interrupt(copier_);
  wake_.notify_one();
  thread_.join();
  sqlite3_wal_autocheckpoint(writer_, autocheckpoint_);
  sqlite3_close_v2(copier_);
}

int CheckpointParalelo::on_commit(void* self, sqlite3*, const char*, int pages) {
  if (pages >= kPaginas) {
    auto* checkpoint = static_cast<CheckpointParalelo*>(self);
    {
      std::lock_guard lock(checkpoint->mutex_);
      checkpoint->pending_ = true;
    }
    checkpoint->wake_.notify_one();
  }
  return SQLITE_OK;
}

void CheckpointParalelo::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return pending_ || stop_; });
    if (stop_) return;
    pending_ = false;
    lock.unlock();
    // Copies what no reader of the file still needs, waiting for none; a
    // failure leaves the pages to the next one.
    sqlite3_wal_checkpoint_v2(copier_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    lock.lock();
  }
}

}  // namespace morvik::store
