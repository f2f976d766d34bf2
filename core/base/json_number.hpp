#pragma once
#include <cstdint>
#include <string>

namespace morvik::json {

// Number spelling shared by the writer and by the readers' messages.
//
// Floats get the fewest significant digits that read back to the same value,
// always with a fractional part ("2.0"), in plain notation while the exponent
// of the first digit is in [-5, 15] for doubles and [-6, 12] for 32-bit floats
// (0.00001, 1000000000000000.0), else one digit, an optional fraction and a
// signed exponent (1e+16, 2.5e-7). NaN and infinities are written null.
void append_f64(std::string& out, double value);
void append_f32(std::string& out, float value);
void append_i64(std::string& out, std::int64_t value);
void append_u64(std::string& out, std::uint64_t value);

std::string f64_text(double value);

}  // namespace morvik::json
