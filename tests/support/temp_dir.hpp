#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace morvik::test {

// A fresh folder under the system's temp folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& file);
void write_file(const std::filesystem::path& file, std::string_view content);

// Writes a shell script ("#!/bin/sh" and the body) that its owner may run.
void write_script(const std::filesystem::path& file, std::string_view body);

}  // namespace morvik::test
