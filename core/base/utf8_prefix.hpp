#pragma once
#include <cstddef>
#include <string_view>

namespace morvik {

// The first `count` code points of valid UTF-8 text, never splitting one; each
// byte that is not a continuation byte starts the next one.
std::string_view first_code_points(std::string_view text, std::size_t count);

}  // namespace morvik
