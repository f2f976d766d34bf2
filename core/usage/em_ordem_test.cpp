#include "core/usage/em_ordem.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

}  // namespace
}  // namespace morvik::usage
