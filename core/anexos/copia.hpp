#pragma once
// Copies into an attachment folder: a file, or bytes such as a clipboard
// picture. Each copy gets a new timestamped name made exclusively, so two
// copies of one name in the same second never replace each other.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/anexos/pastas.hpp"
#include "core/base/erro.hpp"

namespace morvik::anexos {

struct AnexoCopiado {
  std::filesystem::path caminho;
  std::string nome;
  std::uint64_t bytes = 0;
  bool imagem = false;
};

// Copies the regular file `source` (links followed: the user picked it) into
// `folder`, keeping its mode (made writable by its owner, so undo and clean-up
// can delete it) and its last-write time. A file over `limit` bytes is refused
// before anything is copied; a failed copy leaves nothing but the folders it
// made. The folders and the copy are made beneath the project without
// following any link, the copy exclusively: a name already there, a link
// included, moves on to the next counter.
Resultado<AnexoCopiado> copy_into_attachments(const std::filesystem::path& source, const PastaDeAnexos& folder,
                                              std::chrono::system_clock::time_point now, std::uint64_t limit);

// Writes `bytes` as a new file named after `file_name` in `folder`, made the
// same way.
Resultado<AnexoCopiado> save_bytes_as_attachment(std::string_view bytes, std::string_view file_name,
                                                 const PastaDeAnexos& folder, std::chrono::system_clock::time_point now,
                                                 std::uint64_t limit);

// Copies the regular file `source` (at most `limit` bytes) into `folder` under
// `name`, replacing what is there: written to an exclusive temporary beside
// it, then renamed over the name, so a link there is replaced, never written
// through. For copies that keep their name, such as a mission's request
// attachments given to one of its tasks. Answers the copy's path.
Resultado<std::filesystem::path> copy_attachment_as(const std::filesystem::path& source, const PastaDeAnexos& folder,
                                                    std::string_view name, std::uint64_t limit);

}  // namespace morvik::anexos
