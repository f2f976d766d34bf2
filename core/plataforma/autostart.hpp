#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "core/base/erro.hpp"

namespace morvik::plataforma {

// The start-at-login entry "<name>.desktop" in the XDG autostart folder
// ($XDG_CONFIG_HOME/autostart, else ~/.config/autostart). Its Exec line is the
// command; the user switches it off in the desktop's settings with Hidden=true
// or X-GNOME-Autostart-enabled=false.
std::optional<std::filesystem::path> startup_folder();
std::optional<std::filesystem::path> startup_entry_path(const std::string& name);

// The stored command, unescaped; nothing when there is no readable entry.
std::optional<std::string> get_startup_command(const std::string& name);

// Writes the command (and, when given, the icon file) into the entry,
// creating it when missing. In an existing entry only the Exec and Icon lines
// change, so a user's switch is kept.
Resultado<void> set_startup_command(const std::string& name, const std::string& command, const std::string& icon = {});

// Failures of a write or a removal read "<message> (os error N)".

// Deletes the entry; a missing entry counts as removed.
Resultado<void> remove_startup_entry(const std::string& name);

// Opens the autostart folder in the desktop's handler, where the user turns
// an entry back on; the folder is made first when missing. Fails only when
// the folder cannot be made or the handler cannot start.
Resultado<void> open_startup_folder();

// False only when an entry exists and the user switched it off.
bool startup_entry_enabled(const std::string& name);

// The command that starts the executable hidden in the tray:
// "<exe>" --na-bandeja, quoted as an Exec line needs it.
std::string startup_command(const std::filesystem::path& executable);

enum class AutostartStatus {
  registrado,        // the entry exists and runs at login
  requer_aprovacao,  // the entry exists but the user switched it off
  desligado,         // no entry
  ausente,           // the running executable is unknown, so no entry can be made
};

// "registrado", "requer_aprovacao", "desligado" or "ausente".
const char* autostart_status_name(AutostartStatus status);

// The start-at-login switch of the application: the entry's name and the
// running executable (empty when unknown).
struct Autostart {
  std::string name;
  std::filesystem::path executable;
};

AutostartStatus autostart_status(const Autostart& autostart);
// Writes the entry with the current start command and the application's icon
// beside the executable. Without a known executable nothing is written; the
// status stays "ausente".
Resultado<void> autostart_enable(const Autostart& autostart);
Resultado<void> autostart_disable(const Autostart& autostart);
// Rewrites an existing entry whose command is not the current one (the
// executable moved); never creates one.
Resultado<void> autostart_refresh(const Autostart& autostart);

}  // namespace morvik::plataforma
