/*
 * Locks and claims shared between threads, each handed out as a guard whose destructor gives it
 * back. Asking for a keyed lock waits for the holder, a busy path or conflict operation is refused
 * at once, and task starts are counted so that a clean-up can wait them out. Every table is read
 * and changed under its own object's mutex. A guard keeps a bare pointer to that object, so the
 * object must outlive it; a moved-from guard holds null and releases nothing.
 */
#include "desktop/estado/travas.hpp"

#include <algorithm>

namespace morvik::estado {

KeyedLocks::Guard KeyedLocks::acquire(std::string_view key) {
  std::unique_lock lock(mutex_);
  if (held_.contains(key)) {
    // Added under the mutex, which only the wait below gives up, so another thread that sees this
    // entry knows the waiter has reached the wait.
    const auto waiting = awaited_.emplace(key);
    released_.wait(lock, [&] { return !held_.contains(key); });
    // Erases by iterator: one entry goes, and other waiters for the same key stay counted.
    awaited_.erase(waiting);
  }
  held_.emplace(key);
  return Guard(*this, std::string(key));
}

bool KeyedLocks::held(std::string_view key) {
  std::lock_guard lock(mutex_);
  return held_.contains(key);
}

bool KeyedLocks::awaited(std::string_view key) {
  std::lock_guard lock(mutex_);
  return awaited_.contains(key);
}

// All keys share one condition variable, so waking a single thread could pick a waiter of another
// key and leave the right one asleep.
void KeyedLocks::release(const std::string& key) {
  {
    std::lock_guard lock(mutex_);
    held_.erase(key);
  }
  // Waiters of other keys wake too, check again and sleep on.
  released_.notify_all();
}

KeyedLocks::Guard::~Guard() {
  if (locks_ != nullptr) locks_->release(key_);
}

TaskStarts::Guard TaskStarts::enter(std::int64_t mission) {
  const std::lock_guard lock(mutex_);
  // A multiset, since one mission may have several starts at once: with two inside, the first to
  // leave still keeps `wait_out` waiting.
  running_.insert(mission);
  return Guard(*this, mission);
}

void TaskStarts::wait_out(std::int64_t mission) {
  std::unique_lock lock(mutex_);
  if (!running_.contains(mission)) return;
  const auto waiting = awaited_.insert(mission);
  // A start that enters during the wait prolongs it, so the mission must already be closed to new
  // ones.
  left_.wait(lock, [&] { return !running_.contains(mission); });
  awaited_.erase(waiting);
}

bool TaskStarts::awaited(std::int64_t mission) {
  const std::lock_guard lock(mutex_);
  return awaited_.contains(mission);
}

void TaskStarts::leave(std::int64_t mission) {
  {
    const std::lock_guard lock(mutex_);
    // Erasing by value would drop every start of the mission; the leaving guard's own entry
    // ensures that `find` has a result.
    running_.erase(running_.find(mission));
  }
  left_.notify_all();
}

TaskStarts::Guard::~Guard() {
  if (starts_ != nullptr) starts_->leave(mission_);
}

namespace {

std::vector<std::filesystem::path> components(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> out;
  for (const auto& part : path) {
    // A trailing slash yields an empty last component, so "/tmp/p/" and "/tmp/p/." both reduce to
    // "/", "tmp", "p".
    if (part.empty() || part == ".") continue;
    out.push_back(part);
  }
  return out;
}

}  // namespace

bool same_path_components(const std::filesystem::path& a, const std::filesystem::path& b) {
  return components(a) == components(b) && a.has_root_directory() == b.has_root_directory();
}

std::optional<BusyPaths::Guard> BusyPaths::claim(const std::filesystem::path& path) {
  std::lock_guard lock(mutex_);
  // The search and the insertion share one lock, so two threads cannot both claim the folder.
  const bool taken = std::any_of(claimed_.begin(), claimed_.end(),
                                 [&](const std::filesystem::path& p) { return same_path_components(p, path); });
  if (taken) return std::nullopt;
  claimed_.push_back(path);
  return Guard(*this, path);
}

void BusyPaths::release(const std::filesystem::path& path) {
  std::lock_guard lock(mutex_);
  const auto found = std::find_if(claimed_.begin(), claimed_.end(),
                                  [&](const std::filesystem::path& p) { return same_path_components(p, path); });
  if (found != claimed_.end()) claimed_.erase(found);
}

BusyPaths::Guard::~Guard() {
  if (set_ != nullptr) set_->release(path_);
}

std::optional<ConflictOps::Guard> ConflictOps::claim(std::int64_t mission) {
  std::lock_guard lock(mutex_);
  if (!claimed_.insert(mission).second) return std::nullopt;
  return Guard(*this, mission);
}

ConflictOps::Guard::~Guard() {
  if (set_ == nullptr) return;
  std::lock_guard lock(set_->mutex_);
  set_->claimed_.erase(mission_);
}

}  // namespace morvik::estado
