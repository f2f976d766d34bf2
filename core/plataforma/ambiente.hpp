#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvik::plataforma {

using VariableLookup = std::function<std::optional<std::string>(std::string_view name)>;

// Replaces each %NAME% whose lookup gives a value. An unknown or empty
// reference stays as written, and its closing sign may open the next one:
// with A=1 and B unset, "%B%A%" becomes "%B1".
std::string expand_percent_vars(std::string_view text, const VariableLookup& lookup);

// The process environment as a lookup (`ambiente_do_processo.hpp`): an
// unset variable gives no value, its value is decoded lossily. Thread: any.
std::optional<std::string> environment_variable(std::string_view name);

// The folders of `first`, then those of `then` not already named: blank and
// relative entries and repeated folders (trailing "/" ignored) are dropped, the first
// spelling kept. Case matters, as it does for the file system.
std::string merge_search_paths(std::string_view first, std::string_view then);

// The search path a freshly started program should get: the login shell's
// PATH (`login_shell_path`), as a user's terminal has it, then the folders of
// the process PATH it does not name.
// Thread: any.
std::string refresh_path_from_registry();

// `refresh_path_from_registry` with the login shell asked again
// (`fresh_login_shell_path`), for a user who just changed a profile.
// Thread: any.
std::string refresh_path_asking_the_login_shell_again();

// The folders of a PATH value split at ":". An empty entry is kept: it stands
// for the current folder.
std::vector<std::string> split_search_path(std::string_view search_path);

// A PATH value with only its absolute folders. An empty or relative entry
// names a folder that depends on where a program starts, and Morvik starts
// programs inside projects: there it would pick a repository's own file.
std::string absolute_search_path(std::string_view search_path);

// Looks a command up the way a shell does: a name holding "/" is only tried as
// it stands (relative to the current folder), any other name in each absolute
// folder of the search path in order, so the hit is absolute. A hit is a
// regular file (links followed) that we may execute; a folder or a file
// without the execute bit is passed over.
std::optional<std::filesystem::path> which_with_pathext(std::string_view name, std::string_view search_path);

// `which_with_pathext` on `refresh_path_from_registry()`.
std::optional<std::filesystem::path> find_program(std::string_view name);

}  // namespace morvik::plataforma
