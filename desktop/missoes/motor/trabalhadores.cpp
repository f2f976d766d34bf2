#include "desktop/missoes/motor/trabalhadores.hpp"

#include <exception>
#include <utility>

#include "core/base/log.hpp"
#include "desktop/missoes/dados/persistencia.hpp"

namespace morvik::missoes {

MissionWorkers::MissionWorkers(std::size_t threads) : pool_(threads) {}

MissionWorkers::~MissionWorkers() { stop(); }

namespace {

void run_logged(const std::function<void()>& job) {
  try {
    job();
  } catch (const std::exception& error) {
    log::error(kLogTarget, "trabalho de missão interrompido: {}", error.what());
  } catch (...) {
    log::error(kLogTarget, "trabalho de missão interrompido");
  }
}

}  // namespace

void MissionWorkers::run(std::function<void()> job) {
  if (stopping()) return;
  pool_.post([this, job = std::move(job)] {
    if (!begin_start()) return;
    run_logged(job);
    finished_one();
  });
}

bool MissionWorkers::begin_start() {
  // Under the lock, so that a quit that set the stop flag and then found the
  // workers idle sees no start begin after it.
  std::lock_guard lock(finish_lock_);
  if (stopping()) return false;
  ++running_;
  return true;
}

void MissionWorkers::finish(std::function<void()> job) {
  {
    std::lock_guard lock(finish_lock_);
    if (!joined_) {
      queued_.push_back(std::move(job));
      // Each post takes one job from the queue, which `stop` empties itself
      // should the pool end before it runs them all.
      pool_.post([this] { run_next_finish(); });
      return;
    }
  }
  run_logged(job);
}

void MissionWorkers::run_next_finish() {
  std::function<void()> job;
  {
    std::lock_guard lock(finish_lock_);
    if (queued_.empty()) return;
    job = std::move(queued_.front());
    queued_.pop_front();
    ++running_;
  }
  run_logged(job);
  finished_one();
}

void MissionWorkers::finished_one() {
  std::vector<std::function<void()>> then;
  {
    std::lock_guard lock(finish_lock_);
    --running_;
    if (idle()) then.swap(when_idle_);
  }
  for (const auto& call : then) run_logged(call);
}

bool MissionWorkers::busy() const {
  std::lock_guard lock(finish_lock_);
  return !idle();
}

void MissionWorkers::when_idle(std::function<void()> then) {
  {
    std::lock_guard lock(finish_lock_);
    if (!idle()) {
      when_idle_.push_back(std::move(then));
      return;
    }
  }
  run_logged(then);
}

void MissionWorkers::stop() {
  refuse_starts();
  std::lock_guard lock(join_lock_);
  pool_.join();
  std::deque<std::function<void()>> left;
  {
    std::lock_guard finish(finish_lock_);
    joined_ = true;
    left.swap(queued_);
    running_ += left.size();
  }
  for (const auto& job : left) {
    run_logged(job);
    finished_one();
  }
}

}  // namespace morvik::missoes
