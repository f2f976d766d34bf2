#pragma once
#include <string>
#include <string_view>

namespace morvik::store {

// Turns a Windows verbatim path ("\\?\C:\x", "\\?\UNC\host\share") into its
// plain form. When the plain form would be 260 characters or longer (where the
// verbatim form is the only one that works) the text is returned unchanged.
std::string strip_verbatim_prefix(std::string_view path);

}  // namespace morvik::store
