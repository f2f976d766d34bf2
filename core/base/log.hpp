#pragma once
#include <fmt/format.h>

#include <functional>
#include <string>
#include <string_view>

namespace morvik::log {

enum class Level { error, warn, info, debug };

// Records carry a target named after the module ("app_lib::migracao").
// No sink is installed by default, so records go nowhere; tests install one.
using Sink = std::function<void(Level, std::string_view target, std::string_view message)>;

void set_sink(Sink sink);
bool has_sink();
void emit(Level level, std::string_view target, std::string_view message);

template <typename... Args>
void warn(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  if (has_sink()) emit(Level::warn, target, fmt::format(format, std::forward<Args>(args)...));
}

template <typename... Args>
void info(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  if (has_sink()) emit(Level::info, target, fmt::format(format, std::forward<Args>(args)...));
}

template <typename... Args>
void error(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  if (has_sink()) emit(Level::error, target, fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace morvik::log
