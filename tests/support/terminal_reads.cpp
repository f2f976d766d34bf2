/*
 * Records how input reaches a terminal's child and decodes the record. The shell loop appends one
 * line of hex per read, terminal_reads turns each line back into bytes, and joined_reads drops the
 * boundaries.
 */
#include "tests/support/terminal_reads.hpp"

#include <fstream>

namespace morvik::test {

// The -v of od keeps repeated rows from being folded into an asterisk.
std::string terminal_reads_command(const std::filesystem::path& file, bool bracketed_paste, int first_read_delay_ms) {
  // "ready" is printed before the sleep, so input sent meanwhile waits for the first read; 250
  // gives "sleep 0.250000; ".
  const std::string delay = first_read_delay_ms > 0 ? "sleep " + std::to_string(first_read_delay_ms / 1000.0) + "; "
                                                    : std::string();
  // dd with count=1 makes exactly one read(2) of the terminal.
  return std::string("stty raw -echo; ") + (bracketed_paste ? "printf '\\033[?2004h'; " : "") + "echo ready; " + delay +
         "while :; do r=$(dd bs=65536 count=1 status=none | od -An -v -tx1 | tr -d ' \\n');"
         " [ -n \"$r\" ] && echo \"$r\" >>'" +
         file.string() + "'; done";
}

std::vector<std::string> terminal_reads(const std::filesystem::path& file) {
  std::vector<std::string> reads;
  std::ifstream in(file);
  std::string hex;
  while (std::getline(in, hex)) {
    std::string bytes;
    // "1b5b41" gives the bytes 1b, 5b and 41.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
      bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    reads.push_back(std::move(bytes));
  }
  return reads;
}

std::string joined_reads(const std::vector<std::string>& reads) {
  std::string all;
  for (const auto& r : reads) all += r;
  return all;
}

}  // namespace morvik::test
