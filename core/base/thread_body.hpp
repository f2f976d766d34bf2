#pragma once
#include <exception>
#include <string_view>
#include <utility>

#include "core/base/log.hpp"

namespace morvik {

// Runs the whole body of a thread the application starts. An exception
// leaving a thread ends the program, so one that gets this far is logged
// under `target`, naming the thread, and the thread ends there.
template <class Body>
void run_thread_body(std::string_view target, std::string_view thread, Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
  } catch (const std::exception& error) {
    log::error(target, "thread {} encerrada por uma exceção: {}", thread, error.what());
  } catch (...) {
    log::error(target, "thread {} encerrada por uma exceção desconhecida", thread);
  }
}

}  // namespace morvik
