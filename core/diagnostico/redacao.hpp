#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace morvik::diagnostico {

// Replaces the home folder, user-folder names inside paths, e-mail addresses,
// long secret-looking tokens and the user name with fixed placeholders, in
// that order, each pass working on the output of the one before. Never fails.
std::string redact_private_data(std::string_view text, const std::optional<std::string>& home,
                                const std::optional<std::string>& user);

// USER, else USERNAME (an empty USER does not fall through), else the last
// component of the home folder.
std::optional<std::string> user_name_for_redaction(const std::optional<std::string>& home);

}  // namespace morvik::diagnostico
