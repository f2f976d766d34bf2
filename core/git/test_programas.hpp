#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "core/git/retencao.hpp"

namespace morvik::test {

// A test whose repository runs hooks of its own stands for a user who
// allowed them.
inline void allow_repository_programs(const std::filesystem::path& repository) {
  git::permitir_programas(repository, [](const std::vector<std::string>&) { return true; });
}

}  // namespace morvik::test
