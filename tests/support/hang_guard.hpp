#pragma once
#include <chrono>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

namespace morvik::test {

// Long enough for any call that does not hang, on the slowest build.
inline constexpr std::chrono::seconds kHangLimit{5};

// Runs `call` on a thread of its own and gives its result when it ends within
// `limit`, else nothing. This detects a hang (the test fails instead of never
// ending); it times nothing. A call still running is left behind, detached,
// so `call` must own everything it uses.
template <class F>
std::optional<std::invoke_result_t<F&>> finishes_within(F call, std::chrono::seconds limit = kHangLimit) {
  using T = std::invoke_result_t<F&>;
  auto promise = std::make_shared<std::promise<T>>();
  auto future = promise->get_future();
  std::thread([promise, call = std::move(call)]() mutable {
    try {
      promise->set_value(call());
    } catch (...) {
      promise->set_exception(std::current_exception());
    }
  }).detach();
  if (future.wait_for(limit) != std::future_status::ready) return std::nullopt;
  return future.get();
}

}  // namespace morvik::test
