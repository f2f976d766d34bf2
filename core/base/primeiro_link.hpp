#pragma once
#include <filesystem>
#include <optional>

#include "core/base/pasta_guardada.hpp"

namespace morvik {

// The first name on the way from the folder's root down to `dentro` (`dentro`
// included) that is a symbolic link, relative to the root; none when there is
// none or the way ends first at a missing name or a file. For callers that
// refuse with a text of their own, or must tell a committed link from a name
// that is simply not there.
std::optional<std::filesystem::path> primeiro_link(const PastaGuardada& pasta, const std::filesystem::path& dentro);

}  // namespace morvik
