#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/git/processo.hpp"

// git hands a driver's command to sh when it holds any of sh's characters, a
// blank among them, so a user's "git-lfs filter-process" has sh start under
// the barrier, and sh starts anything the barrier lets execute (the ELF
// interpreter, and through it any file). A command that is plain words (a
// program and its arguments) needs no shell: git is given, for its key, a
// name of Morvik's launcher (`morvik-lancador`, beside the executable), a
// path git execs itself, and the launcher starts the words. A command that
// really is shell (a pipe, a variable, a pattern) or that holds git's
// placeholders (%f, %A...), which git fills in quoted and so hands to sh
// whatever the command is, still goes through sh.
namespace morvik::git {

// What a command that is plain words starts: its program's file, found as sh
// would find it (a bare name on PATH, "~/" from HOME), and its words, quotes
// taken off. The file is empty where the words name a program by a relative
// path: a file of the repository's, which no setting of the user's makes
// theirs.
struct PalavrasSimples {
  std::filesystem::path programa;
  std::vector<std::string> palavras;
};

// The command's words, when sh would do nothing with it but split it into
// words, take quotes off and put HOME for a leading "~/"; nothing otherwise,
// and nothing for a command git execs itself (no blank, no sh character).
std::optional<PalavrasSimples> palavras_simples(std::string_view comando);

// The launcher beside the running executable; nothing where it is not there,
// or where the names git starts it by could not be made in a private folder
// whose path git execs itself. Thread: any.
std::optional<std::filesystem::path> lancador();

// A driver setting of the user's own: its key ("filter.lfs.process") and
// its command.
struct DriverDoUsuario {
  std::string chave;
  std::string comando;
};

// `env` with every driver of `drivers` that is plain words given to git as a
// name of the launcher, through git's environment (GIT_CONFIG_COUNT) ahead of
// the settings `env` already holds, so those hold where both name a key; and
// with the launcher's words for each name. `env` itself where no driver is
// such or there is no launcher. Thread: any.
EnvOverrides pelo_lancador(const std::vector<DriverDoUsuario>& drivers, EnvOverrides env);

// Whether sh starts the command under the barrier: git hands it to sh and it
// is not plain words the launcher can start. Thread: any.
bool pede_shell(std::string_view comando);

// What git starts under the barrier for a command of the user's own: sh
// where git hands the command to it, and the programs, each with the
// interpreters it names still to be let in: the launcher and the words'
// program where the command is plain words, the program the command names
// (`programa_do_comando`) otherwise. Thread: any.
struct InicioDoDriver {
  std::optional<std::filesystem::path> shell{};
  std::vector<std::filesystem::path> programas{};
};
InicioDoDriver inicio_do_driver(std::string_view comando);

}  // namespace morvik::git
