#pragma once
#include <array>

#include "core/base/json_record.hpp"

namespace morvik::workspace {

// The speech engine a project chose for its dictation; held as an optional,
// where none leaves the choice to the dictation's own default.
enum class Motor { mac, whisper };

}  // namespace morvik::workspace

template <>
struct morvik::json::Enum<morvik::workspace::Motor> {
  static constexpr std::string_view name = "Motor";
  using T = morvik::workspace::Motor;
  static constexpr std::array<EnumName<T>, 2> names{{{"mac", T::mac}, {"whisper", T::whisper}}};
};
