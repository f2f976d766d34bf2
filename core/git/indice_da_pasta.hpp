#pragma once
#include <cstddef>

#include "core/base/pasta_guardada.hpp"

namespace morvik::git {

// Whether the git folder's index was written from this work tree: a file it
// records is this very file (the same device and inode), reached without
// following a link, as only the work tree git last wrote the index from can
// show. A copy's files are other files. A git folder made apart from its work tree (git init
// --separate-git-dir) keeps no other record of it. `hash_size` is the bytes
// of the repository's object names (20 for sha1, 32 for sha256). Only the
// index's first entries are read.
bool index_names_work_tree(const PastaGuardada& git_folder, const PastaGuardada& work_tree, std::size_t hash_size);

}  // namespace morvik::git
