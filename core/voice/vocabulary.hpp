#pragma once
#include <string>
#include <vector>

namespace morvik::voice {

// The project's vocabulary terms trimmed, blanks and exact repeats dropped
// (case counts), in order of first appearance, at most 100.
std::vector<std::string> unique_vocabulary_terms(const std::vector<std::string>& vocabulary);

// The unique terms joined by ", " while the prompt stays within 800
// characters; the first term that does not fit ends it.
std::string build_initial_prompt(const std::vector<std::string>& vocabulary);

}  // namespace morvik::voice
