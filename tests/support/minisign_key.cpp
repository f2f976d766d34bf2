/*
 * Makes real minisign keys and signatures by running the command-line tool in a temp folder. The
 * constructor writes the key pair there, and the other methods read those files; a tool that fails
 * raises an exception with its error text.
 */
#include "tests/support/minisign_key.hpp"

#include <stdexcept>

#include "tests/support/process.hpp"

namespace morvik::test {
namespace {

std::string run_or_throw(const std::vector<std::string>& argv) {
  const auto result = run_process(argv);
  if (result.exit_code != 0) throw std::runtime_error(argv.front() + " failed: " + result.err);
  return result.out;
}

}  // namespace

MinisignKey::MinisignKey() {
  run_or_throw(
      {"/usr/bin/minisign", "-G", "-W", "-f", "-p", (dir_ / "key.pub").string(), "-s", (dir_ / "key.sec").string()});
}

std::string MinisignKey::public_key_setting() const {
  // -w0 keeps the Base64 on one line, with no wrapping.
  return run_or_throw({"/usr/bin/base64", "-w0", (dir_ / "key.pub").string()});
}

// The content and signature files have fixed names, so one call overwrites the last one's, and
// calls on the same key must not overlap.
std::string MinisignKey::sign(std::string_view content, const std::string& trusted_comment, bool legacy) const {
  const auto file = dir_ / "file";
  write_file(file, content);
  std::vector<std::string> argv{"/usr/bin/minisign",
                                "-S",
                                "-s",
                                (dir_ / "key.sec").string(),
                                "-m",
                                file.string(),
                                "-x",
                                (dir_ / "file.minisig").string(),
                                "-t",
                                trusted_comment};
  if (legacy) argv.push_back("-l");
  run_or_throw(argv);
  return read_file(dir_ / "file.minisig");
}

}  // namespace morvik::test
