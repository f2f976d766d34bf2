#pragma once
#include <string>

namespace morvik {

// A random (version 4) UUID in its lower-case hyphenated form, from the
// system's random source.
std::string uuid_v4();

}  // namespace morvik
