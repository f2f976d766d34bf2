#pragma once
#include <exception>
#include <string_view>
#include <utility>

#include "core/base/log.hpp"

namespace morvik {
namespace detail {

// Runs `body`; what it throws is logged under `target` as "`what` `name`
// `ended` por uma exceção" and the exception's text.
template <class Body>
void run_logging(std::string_view target, std::string_view what, std::string_view name, std::string_view ended,
                 Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
  } catch (const std::exception& error) {
    log::error(target, "{} {} {} por uma exceção: {}", what, name, ended, error.what());
  } catch (...) {
    log::error(target, "{} {} {} por uma exceção desconhecida", what, name, ended);
  }
}

}  // namespace detail

// Runs the whole body of a thread the application starts. An exception
// leaving a thread ends the program, so one that gets this far is logged
// under `target`, naming the thread, and the thread ends there.
template <class Body>
void run_thread_body(std::string_view target, std::string_view thread, Body&& body) noexcept {
  detail::run_logging(target, "thread", thread, "encerrada", std::forward<Body>(body));
}

// Runs one round of a thread's periodic loop. What the round throws is
// logged under `target`, naming the round, and the loop goes on to its next
// round: one fault must not end what the loop does for the whole session.
template <class Body>
void run_round(std::string_view target, std::string_view round, Body&& body) noexcept {
  detail::run_logging(target, "passo", round, "interrompido", std::forward<Body>(body));
}

}  // namespace morvik
