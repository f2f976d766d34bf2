#pragma once
#include "core/base/idioma.hpp"

namespace morvik::test {

// Sets the UI language for one scope and puts the old one back.
class LanguageGuard {
 public:
  explicit LanguageGuard(bool english) : before_(is_english()) { set_global_language(english); }
  ~LanguageGuard() { set_global_language(before_); }
  LanguageGuard(const LanguageGuard&) = delete;
  LanguageGuard& operator=(const LanguageGuard&) = delete;

 private:
  bool before_;
};

}  // namespace morvik::test
