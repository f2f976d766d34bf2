#include "core/git/barreira.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>

#include <fmt/format.h>

#include "core/base/idioma.hpp"
#include "core/base/unique_fd.hpp"
#include "core/base/utf8.hpp"
#include "core/git/lancador.hpp"
#include "core/git/processo.hpp"
#include "core/plataforma/ambiente.hpp"

namespace morvik::git {
namespace {

namespace fs = std::filesystem;

using Domain = std::shared_ptr<const plataforma::Confinamento>;

bool read_at(int fd, void* into, std::size_t size, off_t at) {
  return pread(fd, into, size, at) == static_cast<ssize_t>(size);
}

// The ELF interpreter a program names (PT_INTERP), for 64-bit programs;
// nothing for any other file.
std::optional<fs::path> elf_interpreter(const fs::path& file) {
  const UniqueFd fd(open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.valid()) return std::nullopt;
  std::array<unsigned char, 64> header{};
  if (!read_at(fd.get(), header.data(), header.size(), 0)) return std::nullopt;
  if (std::memcmp(header.data(),
                  "\x7f"
                  "ELF",
                  4) != 0 ||
      header[4] != 2)
    return std::nullopt;
  std::uint64_t table = 0;
  std::uint16_t entry_size = 0, entries = 0;
  std::memcpy(&table, &header[32], sizeof table);
  std::memcpy(&entry_size, &header[54], sizeof entry_size);
  std::memcpy(&entries, &header[56], sizeof entries);
  constexpr std::uint32_t kInterp = 3;
  for (std::uint16_t i = 0; i < entries && entry_size >= 56; ++i) {
    std::array<unsigned char, 56> entry{};
    if (!read_at(fd.get(), entry.data(), entry.size(), static_cast<off_t>(table + std::uint64_t{i} * entry_size)))
      break;
    std::uint32_t type = 0;
    std::uint64_t offset = 0, size = 0;
    std::memcpy(&type, &entry[0], sizeof type);
    std::memcpy(&offset, &entry[8], sizeof offset);
    std::memcpy(&size, &entry[32], sizeof size);
    if (type != kInterp || size == 0 || size > 4096) continue;
    std::string path(size, '\0');
    if (!read_at(fd.get(), path.data(), size, static_cast<off_t>(offset))) break;
    path.resize(std::strlen(path.c_str()));
    return fs::path(path);
  }
  return std::nullopt;
}

bool is_elf(const fs::path& file) {
  const UniqueFd fd(open(file.c_str(), O_RDONLY | O_CLOEXEC));
  char magic[4] = {};
  return fd.valid() && read_at(fd.get(), magic, sizeof magic, 0) &&
         std::memcmp(magic,
                     "\x7f"
                     "ELF",
                     4) == 0;
}

// git's own programs: the executable PATH finds, the files of its exec
// path and the interpreters they name. Found once.
struct GitPrograms {
  std::optional<std::string> absent;  // why the barrier cannot stand
  plataforma::RegrasDeConfinamento executing;
};

GitPrograms find_git_programs(const std::optional<fs::path>& git) {
  GitPrograms found;
  if (falha_de_teste("sem-barreira")) {
    found.absent = tr("desligada para um teste", "turned off for a test");
    return found;
  }
  if (plataforma::versao_do_landlock() == 0) {
    found.absent = tr("o núcleo não tem Landlock ou o recusa", "the kernel has no Landlock or refuses it");
    return found;
  }
  std::error_code error;
  const fs::path program = git ? fs::canonical(*git, error) : fs::path();
  if (!git || error || !is_elf(program)) {
    found.absent = fmt::format(fmt::runtime(tr("o git no PATH ({}) não é um programa que o núcleo possa confinar",
                                               "the git on PATH ({}) is not a program the kernel can confine")),
                               git ? utf8_lossy(git->native()) : "git");
    return found;
  }
  const auto exec_path = run_captured({"git", "--exec-path"});
  if (!exec_path || exec_path->status != 0) {
    found.absent = tr("git --exec-path falhou", "git --exec-path failed");
    return found;
  }
  std::string folder = exec_path->out;
  while (!folder.empty() && (folder.back() == '\n' || folder.back() == '\r')) folder.pop_back();
  found.executing.executaveis.push_back(program);
  found.executing.pastas_executaveis.push_back(folder);
  std::vector<fs::path> interpreters;
  const auto add_interpreter = [&](const fs::path& file) {
    const auto interpreter = elf_interpreter(file);
    if (interpreter && std::ranges::find(interpreters, *interpreter) == interpreters.end()) {
      interpreters.push_back(*interpreter);
    }
  };
  add_interpreter(program);
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (entry.is_regular_file(error)) add_interpreter(entry.path());
  }
  found.executing.executaveis.insert(found.executing.executaveis.end(), interpreters.begin(), interpreters.end());
  found.executing.arquivos_de_escrita.push_back("/dev/null");
  return found;
}

// By the git PATH finds now: the one each call starts. A git put first on
// PATH later is another program with programs of its own.
std::shared_ptr<const GitPrograms> git_programs() {
  static std::mutex mutex;
  static std::map<std::optional<fs::path>, std::shared_ptr<const GitPrograms>> by_git;
  const auto git = plataforma::which_with_pathext("git", plataforma::environment_variable("PATH").value_or(""));
  {
    std::lock_guard lock(mutex);
    if (const auto found = by_git.find(git); found != by_git.end()) return found->second;
  }
  auto found = std::make_shared<const GitPrograms>(find_git_programs(git));
  std::lock_guard lock(mutex);
  return by_git.emplace(git, std::move(found)).first->second;
}

bool within_folder(const fs::path& path, const fs::path& folder) {
  const auto inside = path.lexically_relative(folder);
  return !inside.empty() && *inside.begin() != "..";
}

// A folder as the kernel's rule holds it: by what lies at its path now. A
// folder removed and made again at the same path (a worktree made afresh)
// is another, which an older ruleset does not reach.
struct Held {
  fs::path path;
  dev_t device = 0;
  ino_t inode = 0;
  auto operator<=>(const Held&) const = default;
};

Held held(const fs::path& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return {.path = path};
  return {.path = path, .device = info.st_dev, .inode = info.st_ino};
}

Held held(const PastaGuardada& folder) {
  struct stat info {};
  if (fstat(folder.descritor(), &info) != 0) return {.path = folder.raiz()};
  return {.path = folder.raiz(), .device = info.st_dev, .inode = info.st_ino};
}

struct Domains {
  std::mutex mutex;
  std::map<std::pair<const GitPrograms*, std::vector<Held>>, Domain> by_repository;
};

Domains& domains() {
  static Domains shared;
  return shared;
}

// Far more repositories than Morvik works in while it runs.
constexpr std::size_t kDomainsKept = 256;

Resultado<Domain> prepared(plataforma::RegrasDeConfinamento rules) {
  auto domain = plataforma::preparar_confinamento(rules);
  if (!domain) {
    return falha(fmt::format(fmt::runtime(tr("a barreira do git não pôde ser preparada: {}",
                                             "git's barrier could not be prepared: {}")),
                             domain.error().texto),
                 Erro::Tipo::recusado);
  }
  return *domain;
}

// The files a command of the user's own configuration starts: its program,
// found as git finds it, its interpreter, and sh with its interpreter where
// git runs the command through it. Plain words need no sh: git starts them
// through Morvik's launcher (`lancador.hpp`). A program named by a relative
// path would be a file of the repository's, which no setting of the user's
// makes theirs: it gets nothing.
std::vector<fs::path> started_by(const std::string& command) {
  std::vector<fs::path> files;
  const auto add = [&](const fs::path& file) {
    std::error_code error;
    const fs::path real = fs::canonical(file, error);
    if (error || std::ranges::find(files, real) != files.end()) return;
    files.push_back(real);
    if (const auto interpreter = elf_interpreter(real);
        interpreter && std::ranges::find(files, *interpreter) == files.end()) {
      files.push_back(*interpreter);
    }
  };
  if (const auto plain = palavras_simples(command); plain && lancador()) {
    if (!plain->programa.empty()) {
      add(*lancador());
      add(plain->programa);
    }
    return files;
  }
  if (pede_shell(command)) add("/bin/sh");
  const auto start = command.find_first_not_of(" \t\n");
  if (start == std::string::npos) return files;
  const std::string program = command.substr(start, command.find_first_of(" \t\n", start) - start);
  if (program.starts_with('/')) {
    add(program);
  } else if (program.find('/') == std::string::npos) {
    const auto found = plataforma::which_with_pathext(program, plataforma::environment_variable("PATH").value_or(""));
    if (found) add(*found);
  }
  return files;
}

}  // namespace

bool falha_de_teste(std::string_view nome) {
  const auto asked = plataforma::environment_variable("MORVIK_TESTE_GIT");
  return asked && *asked == nome;
}

std::optional<std::string> barreira_ausente() { return git_programs()->absent; }

Resultado<Domain> barreira_sem_escrita() { return barreira_do_repositorio({}, {}); }

Resultado<Domain> barreira_do_repositorio(const fs::path& folder, const PastasDoRepositorio& pastas) {
  const auto programs = git_programs();
  if (programs->absent) return Domain{};
  const bool own_top = !pastas.topo.empty() && (folder == pastas.topo || within_folder(folder, pastas.topo));
  std::vector<fs::path> writable;
  for (const fs::path& path : {own_top ? pastas.topo : fs::path(), pastas.pasta_git, pastas.pasta_comum}) {
    if (!path.empty()) writable.push_back(path);
  }
  std::vector<fs::path> users;
  for (const std::string& command : pastas.comandos_do_usuario) {
    for (fs::path& file : started_by(command)) {
      if (std::ranges::find(users, file) == users.end()) users.push_back(std::move(file));
    }
  }
  std::pair key{programs.get(), std::vector<Held>{}};
  for (const fs::path& path : writable) key.second.push_back(held(path));
  for (const PastaGuardada& folder : pastas.entregues) key.second.push_back(held(folder));
  // Executables after a mark no folder is, so the two lists never blur.
  key.second.push_back(Held{});
  for (const fs::path& path : users) key.second.push_back(held(path));
  auto& shared = domains();
  {
    std::lock_guard lock(shared.mutex);
    if (const auto found = shared.by_repository.find(key); found != shared.by_repository.end()) return found->second;
  }
  auto rules = programs->executing;
  rules.executaveis.insert(rules.executaveis.end(), users.begin(), users.end());
  rules.pastas_de_escrita = std::move(writable);
  for (const PastaGuardada& folder : pastas.entregues) rules.pastas_abertas_de_escrita.push_back(folder.descritor());
  auto domain = prepared(std::move(rules));
  if (!domain) return domain;
  std::lock_guard lock(shared.mutex);
  if (shared.by_repository.size() >= kDomainsKept) shared.by_repository.clear();
  shared.by_repository.emplace(std::move(key), *domain);
  return domain;
}

}  // namespace morvik::git
