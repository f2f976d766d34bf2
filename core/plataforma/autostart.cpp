/*
 * Keeps one desktop-entry file per name in step with a wanted start command and reports whether it
 * is switched on. Nothing is cached: each query reads the file again, so a switch flipped in the
 * desktop's settings counts at once. read_entry splits the file into lines and marks the main
 * group's range, value_of looks a key up there, and set_startup_command edits those lines and
 * hands the whole text to write_atomically. A command passes two layers: startup_command quotes it
 * for Exec, escape_value then escapes it for the file, and reading undoes the second layer alone.
 */
#include "core/plataforma/autostart.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/base/erro_texto.hpp"
#include "core/base/idioma.hpp"
#include "core/base/unique_fd.hpp"
#include "core/base/uuid.hpp"
#include "core/plataforma/abrir.hpp"
#include "core/plataforma/icone.hpp"
#include "core/plataforma/pastas.hpp"

namespace morvik::plataforma {
namespace {

constexpr std::string_view kGroup = "[Desktop Entry]";

// The result is a view into `text` and lives no longer than that buffer. A trailing \r goes too:
// std::getline leaves it on the lines of a CRLF file, and the header would then not equal kGroup.
std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// A key line of the main group: the key and its raw value.
std::optional<std::pair<std::string_view, std::string_view>> key_value(std::string_view line) {
  const auto equals = line.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return std::pair{trim_blanks(line.substr(0, equals)), trim_blanks(line.substr(equals + 1))};
}

// The escapes of a desktop-entry string value.
std::string escape_value(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string unescape_value(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept; the check also keeps the ++i
    // below inside the text.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out.push_back(text[i]);
      continue;
    }
    switch (const char next = text[++i]) {
      case 's': out.push_back(' '); break;
      case 'n': out.push_back('\n'); break;
      case 't': out.push_back('\t'); break;
      case 'r': out.push_back('\r'); break;
      default: out.push_back(next);
    }
  }
  return out;
}

struct EntryLines {
  std::vector<std::string> lines;
  // Index range of the main group's key lines, [begin, end); begin is the line after the header.
  std::size_t begin = 0;
  std::size_t end = 0;
  bool has_group = false;
};

// Nothing when the file cannot be opened; has_group stays false when it opens but lacks the main
// header. Every line is kept, so a rewrite preserves the other groups too.
std::optional<EntryLines> read_entry(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  EntryLines entry;
  std::string line;
  while (std::getline(in, line)) entry.lines.push_back(line);
  for (std::size_t i = 0; i < entry.lines.size(); ++i) {
    const std::string_view text = trim_blanks(entry.lines[i]);
    if (!text.starts_with('[')) continue;
    // The first header after the main one closes the range: with the main header at index 0, keys
    // at 1 and 2 and "[Other Group]" at 3, begin is 1 and end is 3. Headers before the main group
    // are passed over.
    if (entry.has_group) {
      entry.end = i;
      return entry;
    }
    if (text == kGroup) {
      entry.has_group = true;
      entry.begin = i + 1;
    }
  }
  entry.end = entry.lines.size();
  return entry;
}

// The first match wins when a key is repeated, the same line set_startup_command replaces. The
// view points into entry.lines, so it must not outlive them.
std::optional<std::string_view> value_of(const EntryLines& entry, std::string_view key) {
  if (!entry.has_group) return std::nullopt;
  for (std::size_t i = entry.begin; i < entry.end; ++i) {
    if (const auto pair = key_value(entry.lines[i]); pair && pair->first == key) return pair->second;
  }
  return std::nullopt;
}

// The temporary file sits in the target's own folder, which keeps the rename on one file system,
// where it swaps the name in a single step: a reader sees the old text or the new.
Resultado<void> write_atomically(const std::filesystem::path& file, const std::string& content) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return falha(erro_do_sistema(ec));
  // Unique, and not ending in ".desktop", so a session manager scanning the
  // folder never reads a half-written entry.
  const auto temp = file.parent_path() / ("." + file.filename().string() + "." + uuid_v4() + ".tmp");
  UniqueFd fd(open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (!fd.valid()) return falha(erro_do_sistema(errno));
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = write(fd.get(), content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved first, since removing the temporary file may change errno.
      const int error = errno;
      std::filesystem::remove(temp, ec);
      return falha(erro_do_sistema(error));
    }
    done += static_cast<std::size_t>(n);
  }
  // fsync comes before the rename so that the name is not moved onto data still on its way to the
  // disk. If it fails, the rename is not tried and the old entry stays.
  if (fsync(fd.get()) != 0 || rename(temp.c_str(), file.c_str()) != 0) {
    const int error = errno;
    std::filesystem::remove(temp, ec);
    return falha(erro_do_sistema(error));
  }
  return {};
}

std::string unknown_folder_text() { return tr("pasta de início automático desconhecida", "autostart folder unknown"); }

}  // namespace

std::optional<std::filesystem::path> startup_folder() {
  const auto config = roaming_app_data_dir();
  if (!config) return std::nullopt;
  return *config / "autostart";
}

std::optional<std::filesystem::path> startup_entry_path(const std::string& name) {
  const auto folder = startup_folder();
  if (!folder) return std::nullopt;
  return *folder / (name + ".desktop");
}

std::optional<std::string> get_startup_command(const std::string& name) {
  const auto file = startup_entry_path(name);
  if (!file) return std::nullopt;
  const auto entry = read_entry(*file);
  if (!entry) return std::nullopt;
  const auto exec = value_of(*entry, "Exec");
  if (!exec) return std::nullopt;
  // Removes the file's escapes alone; the quotes and backslashes of the Exec syntax stay, so
  // autostart_refresh can compare the result with what startup_command builds.
  return unescape_value(*exec);
}

Resultado<void> set_startup_command(const std::string& name, const std::string& command, const std::string& icon) {
  const auto file = startup_entry_path(name);
  if (!file) return falha(unknown_folder_text());
  std::vector<std::pair<std::string, std::string>> wanted{{"Exec", "Exec=" + escape_value(command)}};
  if (!icon.empty()) wanted.emplace_back("Icon", "Icon=" + escape_value(icon));
  auto entry = read_entry(*file);
  // No file, or one without the main group: start a new group and put any old lines after it. The
  // new Exec comes first, so value_of finds it before an old Exec line that now falls into the
  // group.
  if (!entry || !entry->has_group) {
    std::string content = fmt::format("{}\nType=Application\nName={}\n", kGroup, escape_value(name));
    for (const auto& [key, line] : wanted) content += line + "\n";
    if (entry) {
      for (const auto& line : entry->lines) content += line + "\n";
    }
    return write_atomically(*file, content);
  }
  for (const auto& [key, line] : wanted) {
    bool replaced = false;
    for (std::size_t i = entry->begin; i < entry->end; ++i) {
      if (const auto pair = key_value(entry->lines[i]); pair && pair->first == key) {
        entry->lines[i] = line;
        replaced = true;
        break;
      }
    }
    if (!replaced) {
      // Goes right below the header and shifts the rest of the group by one, hence ++end: with
      // begin 1 and end 3, end becomes 4. When both keys are missing, Icon is inserted second and
      // lands above Exec.
      entry->lines.insert(entry->lines.begin() + static_cast<std::ptrdiff_t>(entry->begin), line);
      ++entry->end;
    }
  }
  std::string content;
  for (const auto& line : entry->lines) content += line + "\n";
  return write_atomically(*file, content);
}

Resultado<void> remove_startup_entry(const std::string& name) {
  const auto file = startup_entry_path(name);
  if (!file) return {};
  if (unlink(file->c_str()) != 0 && errno != ENOENT) return falha(erro_do_sistema(errno));
  return {};
}

Resultado<void> open_startup_folder() {
  const auto folder = startup_folder();
  if (!folder) return falha(unknown_folder_text());
  std::error_code ec;
  std::filesystem::create_directories(*folder, ec);
  if (ec) return falha(erro_do_sistema(ec));
  return open_target(*folder);
}

bool startup_entry_enabled(const std::string& name) {
  const auto file = startup_entry_path(name);
  if (!file) return true;
  const auto entry = read_entry(*file);
  if (!entry) return true;
  // A missing key compares unequal to either text, so it leaves the entry on. The match is exact:
  // "True" does not switch it off.
  return value_of(*entry, "Hidden") != "true" && value_of(*entry, "X-GNOME-Autostart-enabled") != "false";
}

// Gives the Exec form, before the file's own escapes: a folder a\b is written a\\b here and a\\\\b
// once escape_value has run.
std::string startup_command(const std::filesystem::path& executable) {
  // Inside double quotes an Exec argument escapes ", `, $ and \ with a
  // backslash, and "%" is written "%%" so it is no field code.
  std::string quoted = "\"";
  for (const char c : executable.native()) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
    if (c == '%') quoted.push_back('%');
    quoted.push_back(c);
  }
  return quoted + "\" --na-bandeja";
}

const char* autostart_status_name(AutostartStatus status) {
  switch (status) {
    case AutostartStatus::registrado: return "registrado";
    case AutostartStatus::requer_aprovacao: return "requer_aprovacao";
    case AutostartStatus::desligado: return "desligado";
    case AutostartStatus::ausente: return "ausente";
  }
  return "ausente";
}

AutostartStatus autostart_status(const Autostart& autostart) {
  if (autostart.executable.empty()) return AutostartStatus::ausente;
  if (!get_startup_command(autostart.name)) return AutostartStatus::desligado;
  return startup_entry_enabled(autostart.name) ? AutostartStatus::registrado : AutostartStatus::requer_aprovacao;
}

namespace {

// The largest image: the desktop scales it down for its own lists.
std::string startup_icon(const std::filesystem::path& executable) {
  return application_icon_file(executable, kApplicationIconSizes.back()).string();
}

}  // namespace

Resultado<void> autostart_enable(const Autostart& autostart) {
  if (autostart.executable.empty()) return {};
  // An entry the user switched off stays off: Exec and Icon are rewritten, the switch is not, so
  // the status is still requer_aprovacao.
  return set_startup_command(autostart.name, startup_command(autostart.executable), startup_icon(autostart.executable));
}

Resultado<void> autostart_disable(const Autostart& autostart) { return remove_startup_entry(autostart.name); }

Resultado<void> autostart_refresh(const Autostart& autostart) {
  if (autostart.executable.empty()) return {};
  const std::string wanted = startup_command(autostart.executable);
  const auto stored = get_startup_command(autostart.name);
  // Only the command is compared, so a different icon alone causes no rewrite.
  if (!stored || *stored == wanted) return {};
  return set_startup_command(autostart.name, wanted, startup_icon(autostart.executable));
}

}  // namespace morvik::plataforma
