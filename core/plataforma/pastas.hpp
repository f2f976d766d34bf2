#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace morvik::plataforma {

// $HOME when it is set and absolute.
std::optional<std::filesystem::path> home_dir();

// The roaming application data folder: $XDG_CONFIG_HOME when absolute, else ~/.config.
std::optional<std::filesystem::path> roaming_app_data_dir();

// The local application data folder: $XDG_DATA_HOME when absolute, else ~/.local/share.
std::optional<std::filesystem::path> local_app_data_dir();

// The path of the running executable, from /proc/self/exe; nothing when the
// system does not tell it.
std::optional<std::filesystem::path> running_executable();

// The process's own command line, program name first, from /proc/self/cmdline.
std::vector<std::string> own_arguments();

// The application data folder "com.morvik.app" under the roaming folder.
// Neither created nor checked.
std::optional<std::filesystem::path> pasta_de_dados();

}  // namespace morvik::plataforma
