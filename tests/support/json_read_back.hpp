#pragma once
#include <string>

#include <nlohmann/json.hpp>

#include "core/base/json.hpp"

namespace morvik::test {

// How a JSON value reads as a T: "ok " and the value written back, or the
// reader's error text.
template <class T>
std::string read_back(const char* value) {
  auto read = json::from_value<T>(nlohmann::json::parse(value));
  if (!read) return read.error().texto;
  return "ok " + json::to_text(*read);
}

// One row of a reading table: the JSON given and what `read_back` answers.
struct ReadCase {
  const char* value;
  const char* outcome;
};

}  // namespace morvik::test
