#pragma once
#include <cerrno>
#include <system_error>

namespace morvik {

// An error number as an error code; the category is the same everywhere, so
// codes from any part compare alike.
inline std::error_code os_error(int code) { return {code, std::generic_category()}; }

// The calling thread's errno as an error code: call it before anything else
// can overwrite errno.
inline std::error_code last_error() { return os_error(errno); }

}  // namespace morvik
