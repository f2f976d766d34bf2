#pragma once
#include <cstdint>
#include <string_view>

namespace morvik::usage {

// Milliseconds since 1970-01-01T00:00:00Z of an RFC 3339 date-time
// ("2025-03-01T12:00:00.5-03:00"); 0 when the text is not one. "T", "t" or a
// blank separate date and time; a second of 60 reads as 59 plus one second;
// instants before 1970 are negative.
std::int64_t ms_de_rfc3339(std::string_view text);

}  // namespace morvik::usage
