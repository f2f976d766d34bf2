#pragma once
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/store/store.hpp"

struct sqlite3;

namespace morvik::store {

// While it lives, the write-ahead journal of `store`'s database file is
// copied back into the file on a thread and a connection of its own, each
// time a commit of `store`'s leaves it 1000 pages or longer, instead of by the
// committing connection itself: a long run of commits then never waits for
// the copy nor for its flush to disk. Does nothing for a database without
// such a journal (one in memory).
class CheckpointParalelo {
 public:
  explicit CheckpointParalelo(Store& store);
  CheckpointParalelo(const CheckpointParalelo&) = delete;
  CheckpointParalelo& operator=(const CheckpointParalelo&) = delete;
  // Stops a copy under way (what it copied stays valid; the rest is copied
  // by a later checkpoint) and gives `store` back its own checkpoints.
  ~CheckpointParalelo();

 private:
  static int on_commit(void* self, sqlite3* db, const char* schema, int pages);
  void run();

  sqlite3* writer_;
  int autocheckpoint_ = 0;  // the writer's own threshold, given back at the end
  sqlite3* copier_ = nullptr;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool pending_ = false;  // a commit left the journal long
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace morvik::store
