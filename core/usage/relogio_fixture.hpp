#pragma once
#include <cstdint>

namespace morvik::test {}

namespace morvik::usage::test {
// A file's `test::` finds the shared helpers too, wherever a batch of test
// files has declared this namespace before it.
using namespace morvik::test;

// The second the usage tests take as now, so a table's windows and resets
// fall where its rows say.
inline constexpr std::int64_t kAgora = 1'800'000'000;

}  // namespace morvik::usage::test
