#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace morvik::test {

// A shell command for a terminal's child: raw mode without echo, bracketed
// paste turned on when asked, "ready", then, after `first_read_delay_ms`,
// each read of the terminal, as it came, recorded on its own line of `file`
// (in hex), so a test sees how typed bytes were split into writes.
std::string terminal_reads_command(const std::filesystem::path& file, bool bracketed_paste = false,
                                   int first_read_delay_ms = 0);

// The reads recorded so far, each as the bytes it took.
std::vector<std::string> terminal_reads(const std::filesystem::path& file);

// The reads joined.
std::string joined_reads(const std::vector<std::string>& reads);

}  // namespace morvik::test
