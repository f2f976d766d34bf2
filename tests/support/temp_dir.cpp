/*
 * Gives tests a folder of their own and the means to read and write files as raw bytes.
 * write_script goes through write_file, which creates missing parent folders and replaces old
 * content.
 */
#include "tests/support/temp_dir.hpp"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace morvik::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "morvik-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's, so it needs a mutable buffer.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = std::filesystem::canonical(pattern);
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file(const std::filesystem::path& file, std::string_view content) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

void write_script(const std::filesystem::path& file, std::string_view body) {
  write_file(file, "#!/bin/sh\n" + std::string(body) + "\n");
  std::filesystem::permissions(file, std::filesystem::perms::owner_all);
}

}  // namespace morvik::test
