#pragma once
// Copies into an attachment folder: a file, or bytes such as a clipboard
// picture. Each copy gets a new timestamped name made exclusively, so two
// copies of one name in the same second never replace each other.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/base/erro.hpp"

namespace morvik::anexos {

struct AnexoCopiado {
  std::filesystem::path caminho;
  std::string nome;
  std::uint64_t bytes = 0;
  bool imagem = false;
};

// Copies the regular file `source` (links followed) into `folder`, keeping its
// mode (made writable by its owner, so undo and clean-up can delete it) and
// its last-write time. A file over `limit` bytes is refused before anything is
// copied; a failed copy leaves nothing but the folders it made.
Resultado<AnexoCopiado> copy_into_attachments(const std::filesystem::path& source, const std::filesystem::path& folder,
                                              std::chrono::system_clock::time_point now, std::uint64_t limit);

// Writes `bytes` as a new file named after `file_name` in `folder`.
Resultado<AnexoCopiado> save_bytes_as_attachment(std::string_view bytes, std::string_view file_name,
                                                 const std::filesystem::path& folder,
                                                 std::chrono::system_clock::time_point now, std::uint64_t limit);

}  // namespace morvik::anexos
