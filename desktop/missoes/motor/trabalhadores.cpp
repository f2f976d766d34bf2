#include "desktop/missoes/motor/trabalhadores.hpp"

#include <exception>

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
  pool_.post([stop = stop_, job = std::move(job)] {
    if (!stop->load()) run_logged(job);
  });
}

void MissionWorkers::finish(std::function<void()> job) {
  pool_.post([job = std::move(job)] { run_logged(job); });
}

void MissionWorkers::stop() {
  stop_->store(true);
  std::lock_guard lock(join_lock_);
  pool_.join();
}

}  // namespace morvik::missoes
