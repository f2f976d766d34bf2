#pragma once
#include <filesystem>
#include <optional>
#include <vector>

// What the kernel executes besides a program itself when it starts it: the
// loader an ELF program names, the interpreter a script's first line names.
// A domain that lets a program start must let these start too.
namespace morvik::git {

// The ELF interpreter a 64-bit program names (PT_INTERP); nothing for any
// other file.
std::optional<std::filesystem::path> interpretador_elf(const std::filesystem::path& arquivo);

bool e_elf(const std::filesystem::path& arquivo);

// The files that run when `programa` is started: itself made canonical, the
// interpreter its "#!" line names (and the program `env` is asked for, found
// on PATH), and the ELF interpreter of each, without repeats. Nothing for a
// path that holds no file.
std::vector<std::filesystem::path> arquivos_do_programa(const std::filesystem::path& programa);

// Of those, the interpreters "#!" lines name, as they name them (and the
// program `env` is asked for, as PATH finds it): what a script of the user's
// has the barrier let start beyond itself, the ELF loader aside.
std::vector<std::filesystem::path> interpretadores_do_programa(const std::filesystem::path& programa);

}  // namespace morvik::git
