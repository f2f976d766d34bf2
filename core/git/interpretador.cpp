/*
 * Finds which files get executed when a program starts, by reading the file's first bytes instead
 * of running it. add_files does the walk: it records the resolved file, then either adds the
 * loader from its ELF program headers or follows its "#!" line into the next file. One walk fills
 * both lists of Found, and the two public list functions return one each. Files that can't be
 * opened or parsed add nothing further and raise no error.
 */
#include "core/git/interpretador.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/base/unique_fd.hpp"
#include "core/plataforma/ambiente.hpp"

namespace morvik::git {
namespace {

namespace fs = std::filesystem;

// A short read counts as failure, so a truncated file is rejected instead of being parsed from
// zero-filled bytes.
bool read_at(int fd, void* into, std::size_t size, off_t at) {
  return pread(fd, into, size, at) == static_cast<ssize_t>(size);
}

// The words of a "#!" line: the interpreter and what follows it.
std::vector<std::string> shebang(const fs::path& file) {
  const UniqueFd fd(open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return {};
  // Words beyond the first 256 bytes are not seen, and one that crosses that limit is cut there.
  std::array<char, 256> head{};
  const ssize_t got = pread(fd.get(), head.data(), head.size(), 0);
  if (got < 2 || head[0] != '#' || head[1] != '!') return {};
  const std::string_view line(head.data() + 2, static_cast<std::size_t>(got) - 2);
  std::vector<std::string> words;
  for (std::size_t at = 0; at < line.size() && line[at] != '\n';) {
    if (line[at] == ' ' || line[at] == '\t') {
      ++at;
      continue;
    }
    // With no separator left, `end` is npos and substr stops at the end of the line.
    // "#!/usr/bin/env python3" gives "/usr/bin/env" and "python3".
    const auto end = line.find_first_of(" \t\n", at);
    words.emplace_back(line.substr(at, end - at));
    at = end == std::string_view::npos ? line.size() : end;
  }
  return words;
}

// Scripts may name scripts as their interpreter; the kernel follows a few.
constexpr int kInterpreterDepth = 4;

// The files that run, and in `named` the interpreters as the "#!" lines
// name them.
struct Found {
  // Canonical paths, except ELF loaders, which stay as the program names them.
  std::vector<fs::path> files;
  std::vector<fs::path> named;
};

void add_named(std::vector<fs::path>& named, const fs::path& interpreter) {
  if (std::ranges::find(named, interpreter) == named.end()) named.push_back(interpreter);
}

void add_files(const fs::path& program, Found& found, int depth) {
  auto& files = found.files;
  std::error_code error;
  const fs::path real = fs::canonical(program, error);
  // The repeat check also ends cycles, such as two scripts that name each other.
  if (error || !fs::is_regular_file(real, error) || std::ranges::find(files, real) != files.end()) return;
  files.push_back(real);
  if (const auto loader = interpretador_elf(real)) {
    if (std::ranges::find(files, *loader) == files.end()) files.push_back(*loader);
    return;
  }
  const auto words = shebang(real);
  // The program is at depth 0, so interpreters down to depth 4 are recorded, but the "#!" line of
  // the one at depth 4 is not followed.
  if (words.empty() || depth >= kInterpreterDepth) return;
  // Recorded before the walk goes on, so the name is kept even when no such file exists.
  add_named(found.named, words[0]);
  add_files(words[0], found, depth + 1);
  // "#!/usr/bin/env python3": env starts the program it finds on PATH.
  if (fs::path(words[0]).filename() == "env" && words.size() > 1 && !words[1].starts_with('-')) {
    const auto asked = plataforma::which_with_pathext(words[1], plataforma::environment_variable("PATH").value_or(""));
    if (asked) {
      add_named(found.named, *asked);
      add_files(*asked, found, depth + 1);
    }
  }
}

}  // namespace

std::optional<fs::path> interpretador_elf(const fs::path& arquivo) {
  const UniqueFd fd(open(arquivo.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.valid()) return std::nullopt;
  std::array<unsigned char, 64> header{};
  if (!read_at(fd.get(), header.data(), header.size(), 0)) return std::nullopt;
  if (std::memcmp(header.data(),
                  "\x7f"
                  "ELF",
                  4) != 0 ||
      header[4] != 2)
    return std::nullopt;
  // Program header table: its offset, the size of an entry and their number, at their fixed places
  // in the 64-bit header. memcpy avoids unaligned reads.
  std::uint64_t table = 0;
  std::uint16_t entry_size = 0, entries = 0;
  std::memcpy(&table, &header[32], sizeof table);
  std::memcpy(&entry_size, &header[54], sizeof entry_size);
  std::memcpy(&entries, &header[56], sizeof entries);
  constexpr std::uint32_t kInterp = 3;
  // An entry under 56 bytes can't hold the fields read below. With the table at 64 and entries of
  // 56, entry 2 is read at 64 + 2 * 56 = 176.
  for (std::uint16_t i = 0; i < entries && entry_size >= 56; ++i) {
    std::array<unsigned char, 56> entry{};
    if (!read_at(fd.get(), entry.data(), entry.size(), static_cast<off_t>(table + std::uint64_t{i} * entry_size)))
      break;
    std::uint32_t type = 0;
    std::uint64_t offset = 0, size = 0;
    std::memcpy(&type, &entry[0], sizeof type);
    std::memcpy(&offset, &entry[8], sizeof offset);
    std::memcpy(&size, &entry[32], sizeof size);
    // The size comes from the file, so it is bounded before it decides an allocation.
    if (type != kInterp || size == 0 || size > 4096) continue;
    std::string path(size, '\0');
    if (!read_at(fd.get(), path.data(), size, static_cast<off_t>(offset))) break;
    // The stored size counts the closing NUL: "/lib64/ld-linux-x86-64.so.2" is 27 characters in 28
    // bytes.
    path.resize(std::strlen(path.c_str()));
    return fs::path(path);
  }
  return std::nullopt;
}

// Unlike interpretador_elf, this follows a link and accepts an ELF file of either word size.
bool e_elf(const fs::path& arquivo) {
  const UniqueFd fd(open(arquivo.c_str(), O_RDONLY | O_CLOEXEC));
  char magic[4] = {};
  return fd.valid() && read_at(fd.get(), magic, sizeof magic, 0) &&
         std::memcmp(magic,
                     "\x7f"
                     "ELF",
                     4) == 0;
}

std::vector<fs::path> arquivos_do_programa(const fs::path& programa) {
  Found found;
  add_files(programa, found, 0);
  return found.files;
}

std::vector<fs::path> interpretadores_do_programa(const fs::path& programa) {
  Found found;
  add_files(programa, found, 0);
  return found.named;
}

}  // namespace morvik::git
