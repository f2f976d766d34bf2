#pragma once
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvik::estado {

// Mutual exclusion by text key ("<pane>", "commit:<mission>:<task>",
// "consolidacao:<mission>"). Not re-entrant: a holder must not ask for a key
// it holds. Holders may take any other lock of the application state.
class KeyedLocks {
 public:
  class Guard {
   public:
    Guard(Guard&& other) noexcept : locks_(std::exchange(other.locks_, nullptr)), key_(std::move(other.key_)) {}
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Guard& operator=(Guard&&) = delete;
    ~Guard();
    const std::string& key() const { return key_; }

   private:
    friend class KeyedLocks;
    Guard(KeyedLocks& locks, std::string key) : locks_(&locks), key_(std::move(key)) {}
    KeyedLocks* locks_;
    std::string key_;
  };

  // Waits while another holder owns the key.
  Guard acquire(std::string_view key);
  bool held(std::string_view key);
  // Whether a thread waits in `acquire` for the key: a real state a test can
  // wait on to order two threads.
  bool awaited(std::string_view key);

 private:
  void release(const std::string& key);

  std::mutex mutex_;
  std::condition_variable released_;
  std::set<std::string, std::less<>> held_;
  std::multiset<std::string, std::less<>> awaited_;
};

// Folders some work is running on, claimed without waiting. Two paths are the
// same entry when they are equal component by component.
class BusyPaths {
 public:
  class Guard {
   public:
    Guard(Guard&& other) noexcept : set_(std::exchange(other.set_, nullptr)), path_(std::move(other.path_)) {}
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Guard& operator=(Guard&&) = delete;
    ~Guard();
    const std::filesystem::path& path() const { return path_; }

   private:
    friend class BusyPaths;
    Guard(BusyPaths& set, std::filesystem::path path) : set_(&set), path_(std::move(path)) {}
    BusyPaths* set_;
    std::filesystem::path path_;
  };

  // None when an equal path is claimed already.
  std::optional<Guard> claim(const std::filesystem::path& path);

 private:
  void release(const std::filesystem::path& path);

  std::mutex mutex_;
  std::vector<std::filesystem::path> claimed_;
};

// Missions with a conflict operation (continue or abort) running.
class ConflictOps {
 public:
  class Guard {
   public:
    Guard(Guard&& other) noexcept : set_(std::exchange(other.set_, nullptr)), mission_(other.mission_) {}
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Guard& operator=(Guard&&) = delete;
    ~Guard();
    std::int64_t mission() const { return mission_; }

   private:
    friend class ConflictOps;
    Guard(ConflictOps& set, std::int64_t mission) : set_(&set), mission_(mission) {}
    ConflictOps* set_;
    std::int64_t mission_;
  };

  std::optional<Guard> claim(std::int64_t mission);

 private:
  std::mutex mutex_;
  std::set<std::int64_t> claimed_;
};

// Task starts under way, by mission. A start enters while it sees its
// mission open, under the missions lock, and leaves once it has made all it
// makes (worktree, branch, attachment copies) and recorded it. A closed
// mission's clean-up waits until none is left, so nothing a start made
// after the close outlives the clean-up.
class TaskStarts {
 public:
  class Guard {
   public:
    Guard(Guard&& other) noexcept : starts_(std::exchange(other.starts_, nullptr)), mission_(other.mission_) {}
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Guard& operator=(Guard&&) = delete;
    ~Guard();

   private:
    friend class TaskStarts;
    Guard(TaskStarts& starts, std::int64_t mission) : starts_(&starts), mission_(mission) {}
    TaskStarts* starts_;
    std::int64_t mission_;
  };

  Guard enter(std::int64_t mission);
  // Waits until no start of the mission is under way.
  void wait_out(std::int64_t mission);
  // Whether a thread waits in `wait_out` for the mission: a real state a
  // test can wait on to order two threads.
  bool awaited(std::int64_t mission);

 private:
  void leave(std::int64_t mission);

  std::mutex mutex_;
  std::condition_variable left_;
  std::multiset<std::int64_t> running_;
  std::multiset<std::int64_t> awaited_;
};

// Equal component by component: "/tmp/p", "/tmp/p/" and "/tmp/p/." are one
// folder; ".." and links are not resolved.
bool same_path_components(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace morvik::estado
