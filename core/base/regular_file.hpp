#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/base/erro.hpp"
#include "core/base/unique_fd.hpp"

namespace morvik {

// A file open for reading that was a regular file when opened, and its size
// then.
struct RegularFile {
  UniqueFd fd;
  std::int64_t size = 0;
};

// "not a regular file", in the user's language.
Erro not_a_regular_file();

// Opens `file` (a link is followed) without ever waiting: a pipe, a device or
// a folder left where a file was expected is refused ("not a regular file"),
// never read. Other failures carry the system's text.
// Thread: any.
Resultado<RegularFile> open_regular_file(const std::filesystem::path& file);

// Up to `limit` bytes from the current position of `fd`, fewer only at its
// end; an interrupted read is retried.
// Thread: any.
Resultado<std::string> read_at_most(int fd, std::size_t limit);

}  // namespace morvik
