#pragma once
// Whether this processor runs the instruction sets the speech recogniser was
// compiled for: without them loading a model dies on an illegal instruction.
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace morvik::voice {

// The build's instruction sets, as the build names them ("SSE42", "AVX",
// "F16C", "FMA", "AVX2", "BMI2").
std::set<std::string> recogniser_instruction_sets();

// The sets of the list above that this processor (and its system, for the
// AVX registers) offers.
std::set<std::string> processor_instruction_sets();

// The message that refuses dictation when `offered` lacks any of `needed`,
// naming the missing ones in the build's order; nothing when all are there.
// Thread: any.
std::optional<std::string> missing_instruction_sets(const std::set<std::string>& needed,
                                                    const std::set<std::string>& offered);

}  // namespace morvik::voice
