#pragma once
#include <string>
#include <string_view>

namespace morvik::pty {

// What a terminal may receive of a text typed or pasted on someone's behalf:
// ESC, the C0 controls other than TAB, LF and CR, and the C1 controls
// (U+0080 to U+009F, or such a byte on its own) removed, everything else kept
// byte for byte. Without ESC no sequence can start, so a paste marker cannot
// survive in the text nor form again out of what is left around one.
std::string strip_controls(std::string_view text);

}  // namespace morvik::pty
