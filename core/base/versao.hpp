#pragma once
#include <string_view>

namespace morvik {

// The application's version, the one text every part that shows or compares
// it reads.
inline constexpr std::string_view kAppVersion = "0.2.5";

}  // namespace morvik
