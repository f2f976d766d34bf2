/*
 * Builds the two command-line launchers that start the executable with --zd-cli and places them in
 * the data folder's bin. Each text embeds the executable's path quoted by the rules of its own
 * shell.
 */
#include "desktop/dados/shims.hpp"

#include <cstring>
#include <system_error>

#include "core/base/arquivos.hpp"
#include "core/base/utf8.hpp"

namespace morvik::dados {
namespace {

// Goes over the input once and does not rescan what it inserts, so replacing '%' with "%%" ends.
std::string replace_all(std::string_view text, char what, std::string_view with) {
  std::string out;
  for (char c : text) {
    if (c == what) {
      out.append(with);
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

// A quote inside single quotes has to close the string, add an escaped quote and open it again:
// a'b becomes 'a'\''b'.
std::string shell_shim_text(const std::filesystem::path& exe) {
  // Byte for byte: sh takes any path, and a changed one names another file.
  const std::string quoted = replace_all(exe.native(), '\'', "'\\''");
  return "#!/bin/sh\nexec '" + quoted + "' --zd-cli \"$@\"\n";
}

std::string cmd_shim_text(const std::filesystem::path& exe) {
  // Batch files read a lone percent sign as the start of a variable, so "100%" is written as
  // "100%%".
  const std::string quoted = replace_all(utf8_lossy(exe.native()), '%', "%%");
  return "@echo off\r\n"
         "if not defined MORVIK_EXE goto embutido\r\n"
         "\"%MORVIK_EXE%\" --zd-cli %*\r\n"
         "exit /b %errorlevel%\r\n"
         ":embutido\r\n"
         "\"" +
         quoted +
         "\" --zd-cli %*\r\n"
         "exit /b %errorlevel%\r\n";
}

Resultado<std::filesystem::path> write_cli_shims(const std::filesystem::path& data_folder,
                                                 const std::filesystem::path& exe) {
  const auto bin = data_folder / "bin";
  std::error_code error;
  std::filesystem::create_directories(bin, error);
  if (error) return falha(error.message());
  // Catches a bin that is no directory even if create_directories reported no error.
  if (!std::filesystem::is_directory(bin)) return falha(std::strerror(ENOTDIR));
  // The sh launcher needs the execute bits to be run by name.
  if (auto written = gravar_se_mudou(bin / "morvik", shell_shim_text(exe), 0755); !written) {
    return std::unexpected(written.error());
  }
  if (auto written = gravar_se_mudou(bin / "morvik.cmd", cmd_shim_text(exe)); !written) {
    return std::unexpected(written.error());
  }
  return bin;
}

}  // namespace morvik::dados
