#pragma once
#include <cmath>
#include <cstdint>
#include <limits>

namespace morvik::usage {

// Rounded half away from zero to a whole count, saturating at the 64-bit
// limits; not-a-number counts 0.
inline std::int64_t arredondar_saturado(double valor) {
  const double r = std::round(valor);
  if (std::isnan(r)) return 0;
  if (r >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (r <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

}  // namespace morvik::usage
