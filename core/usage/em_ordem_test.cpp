#include "core/usage/em_ordem.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace morvik::usage {
namespace {

// Readers that finish out of order (later items are quicker): answers still
// arrive in order, and no more than `adiante` are read ahead of the last one
// handed over, for totals below, at and above the window.
TEST(LerEmParaleloEmOrdem, AnswersComeInOrderAndNeverMoreThanTheWindowAhead) {
  for (const std::size_t total : {0u, 1u, 3u, 4u, 57u}) {
    SCOPED_TRACE(total);
    constexpr std::size_t kAdiante = 4;
    std::atomic<std::size_t> handed{0};
    std::atomic<bool> too_far{false};
    std::vector<std::size_t> order;
    ler_em_paralelo_em_ordem<std::size_t>(
        total, 3, kAdiante,
        [&](std::size_t i) {
          // The one being handed over may have left the window before its hand-over began.
          if (i >= handed.load() + kAdiante + 1) too_far = true;
          std::this_thread::sleep_for(std::chrono::microseconds(200 * ((total - i) % 5)));
          return i * 10;
        },
        [&](std::size_t i, std::size_t answer) {
          handed.fetch_add(1);
          EXPECT_EQ(answer, i * 10);
          order.push_back(i);
        });
    ASSERT_EQ(order.size(), total);
    for (std::size_t i = 0; i < total; ++i) EXPECT_EQ(order[i], i);
    EXPECT_FALSE(too_far);
  }
}

// What the readers built is freed once each, and apart from the last few
// handed over (left when the readers have nothing more to claim) not on the
// thread that stores.
TEST(LerEmParaleloEmOrdem, AnswersHandedOverAreFreedOnTheReaders) {
  constexpr std::size_t kTotal = 57;
  constexpr std::size_t kAdiante = 4;
  struct Freed {
    std::mutex mutex;
    std::vector<int> times = std::vector<int>(kTotal, 0);
    std::size_t on_caller = 0;
  } freed;
  const std::thread::id caller = std::this_thread::get_id();
  struct Payload {
    Payload(std::size_t index, Freed* f, std::thread::id c) : i(index), freed(f), caller(c) {}
    Payload(const Payload&) = delete;
    Payload& operator=(const Payload&) = delete;
    std::size_t i;
    Freed* freed;
    std::thread::id caller;
    ~Payload() {
      std::lock_guard lock(freed->mutex);
      ++freed->times[i];
      if (std::this_thread::get_id() == caller) ++freed->on_caller;
    }
  };
  ler_em_paralelo_em_ordem<std::unique_ptr<Payload>>(
      kTotal, 3, kAdiante, [&](std::size_t i) { return std::make_unique<Payload>(i, &freed, caller); },
      [&](std::size_t i, const std::unique_ptr<Payload>& answer) { EXPECT_EQ(answer->i, i); });
  EXPECT_EQ(freed.times, std::vector<int>(kTotal, 1));
  EXPECT_LE(freed.on_caller, kAdiante + 2);
}

// A failure while storing stops the readers and reaches the caller.
TEST(LerEmParaleloEmOrdem, AFailureWhileHandingOverStopsTheReaders) {
  std::atomic<std::size_t> read{0};
  EXPECT_THROW(ler_em_paralelo_em_ordem<int>(
                   1000, 2, 2, [&](std::size_t) { return static_cast<int>(read.fetch_add(1)); },
                   [](std::size_t i, int) {
                     if (i == 5) throw std::runtime_error("disco cheio");
                   }),
               std::runtime_error);
  EXPECT_LE(read.load(), 5u + 1u + 2u);
}

// What runs before a wait runs once the answers handed over are all stored and
// the next one is not ready: a reader that cannot finish until then (as one
// that waits for a lock the storing side holds) still has its answer stored.
TEST(LerEmParaleloEmOrdem, WhatRunsBeforeAWaitRunsWhileTheNextAnswerIsNotReady) {
  std::atomic<std::size_t> handed{0};
  std::atomic<bool> waited_for_two{false};
  bool gave_up = false;
  std::vector<std::size_t> order;
  ler_em_paralelo_em_ordem<std::size_t>(
      4, 2, 4,
      [&](std::size_t i) {
        if (i == 2) {
          const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
          while (!waited_for_two && !(gave_up = std::chrono::steady_clock::now() > deadline)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        }
        return i;
      },
      [&](std::size_t i, std::size_t) {
        order.push_back(i);
        handed.fetch_add(1);
      },
      [&] {
        if (handed.load() == 2) waited_for_two = true;
      });
  EXPECT_FALSE(gave_up);
  EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3}));
}

}  // namespace
}  // namespace morvik::usage
