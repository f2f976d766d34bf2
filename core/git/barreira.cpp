#include "core/git/barreira.hpp"

#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <mutex>

#include <fmt/format.h>

#include "core/base/idioma.hpp"
#include "core/base/utf8.hpp"
#include "core/git/arquivo_lido.hpp"
#include "core/git/interpretador.hpp"
#include "core/git/lancador.hpp"
#include "core/git/processo.hpp"
#include "core/plataforma/ambiente.hpp"

namespace morvik::git {
namespace {

namespace fs = std::filesystem;

using Domain = std::shared_ptr<const plataforma::Confinamento>;

// git's own programs: the executable PATH finds, the files of its exec
// path and the interpreters they name, with the identity of each as it was
// read: a git upgraded on disk is another program, found again.
struct GitPrograms {
  std::optional<std::string> absent;  // why the barrier cannot stand
  plataforma::RegrasDeConfinamento executing;
  std::vector<ArquivoLido> read;
  // Tells the domains made for these programs from those of the ones before.
  std::uint64_t generation = 0;
};

// An error, never kept, when git could not tell its exec path: no barrier
// can be drawn for it, and none may be taken as absent.
Resultado<GitPrograms> find_git_programs(const std::optional<fs::path>& git) {
  GitPrograms found;
  if (falha_de_teste("sem-barreira")) {
    found.absent = tr("desligada para um teste", "turned off for a test");
    return found;
  }
  if (plataforma::versao_do_landlock() == 0) {
    found.absent = tr("o núcleo não tem Landlock ou o recusa", "the kernel has no Landlock or refuses it");
    return found;
  }
  if (git) found.read.push_back(arquivo_lido(*git, true));
  std::error_code error;
  const fs::path program = git ? fs::canonical(*git, error) : fs::path();
  if (!git || error || !e_elf(program)) {
    found.absent = fmt::format(fmt::runtime(tr("o git no PATH ({}) não é um programa que o núcleo possa confinar",
                                               "the git on PATH ({}) is not a program the kernel can confine")),
                               git ? utf8_lossy(git->native()) : "git");
    return found;
  }
  const auto exec_path = run_captured({"git", "--exec-path"});
  if (!exec_path || exec_path->status != 0) {
    return falha(fmt::format(fmt::runtime(tr("a barreira do git não pôde ser preparada: git --exec-path falhou ({})",
                                             "git's barrier could not be prepared: git --exec-path failed ({})")),
                             exec_path ? std::string(trim_unicode_whitespace(utf8_lossy(exec_path->err)))
                                       : exec_path.error().texto),
                 Erro::Tipo::recusado);
  }
  std::string folder = exec_path->out;
  while (!folder.empty() && (folder.back() == '\n' || folder.back() == '\r')) folder.pop_back();
  found.executing.executaveis.push_back(program);
  found.executing.pastas_executaveis.push_back(folder);
  found.read.push_back(arquivo_lido(folder, true));
  std::vector<fs::path> interpreters;
  const auto add_interpreter = [&](const fs::path& file) {
    const auto interpreter = interpretador_elf(file);
    if (interpreter && std::ranges::find(interpreters, *interpreter) == interpreters.end()) {
      interpreters.push_back(*interpreter);
      found.read.push_back(arquivo_lido(*interpreter, true));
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

// By the git PATH finds now: the one each call starts, kept while every file
// its rules name is as it was read (a stat each). A git put first on PATH
// later is another program with programs of its own.
Resultado<std::shared_ptr<const GitPrograms>> git_programs() {
  static std::mutex mutex;
  static std::map<std::optional<fs::path>, std::shared_ptr<const GitPrograms>> by_git;
  static std::uint64_t generations = 0;
  const auto git = plataforma::which_with_pathext("git", plataforma::environment_variable("PATH").value_or(""));
  {
    std::lock_guard lock(mutex);
    const auto kept = by_git.find(git);
    if (kept != by_git.end() && nada_mudou(kept->second->read)) return kept->second;
  }
  auto found = find_git_programs(git);
  if (!found) return std::unexpected(found.error());
  std::lock_guard lock(mutex);
  found->generation = ++generations;
  auto& kept = by_git[git];
  kept = std::make_shared<const GitPrograms>(std::move(*found));
  return kept;
}

bool within_folder(const fs::path& path, const fs::path& folder) {
  const auto inside = path.lexically_relative(folder);
  return !inside.empty() && *inside.begin() != "..";
}

// A file or folder as the kernel's rule holds it: by what lies at its path
// now. A folder removed and made again at the same path (a worktree made
// afresh) is another, which an older ruleset does not reach; so is a
// program replaced, told by its change time too, as a rename over it or an
// edit in place both move it.
struct Held {
  fs::path path;
  dev_t device = 0;
  ino_t inode = 0;
  std::int64_t changed_ns = 0;
  auto operator<=>(const Held&) const = default;
};

Held held(const fs::path& path, bool with_change_time = false) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return {.path = path};
  const std::int64_t changed = with_change_time ? info.st_ctim.tv_sec * 1'000'000'000LL + info.st_ctim.tv_nsec : 0;
  return {.path = path, .device = info.st_dev, .inode = info.st_ino, .changed_ns = changed};
}

Held held(const PastaGuardada& folder) {
  struct stat info {};
  if (fstat(folder.descritor(), &info) != 0) return {.path = folder.raiz()};
  return {.path = folder.raiz(), .device = info.st_dev, .inode = info.st_ino};
}

struct Domains {
  std::mutex mutex;
  std::map<std::pair<std::uint64_t, std::vector<Held>>, Domain> by_repository;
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

void add_files(std::vector<fs::path>& into, std::vector<fs::path> files) {
  for (fs::path& file : files) {
    if (std::ranges::find(into, file) == into.end()) into.push_back(std::move(file));
  }
}

// The files a command of the user's own configuration starts, with the
// interpreters each names (`inicio_do_driver`). Plain words need no sh: git
// starts them through Morvik's launcher (`lancador.hpp`).
std::vector<fs::path> started_by(const std::string& command) {
  const InicioDoDriver start = inicio_do_driver(command);
  std::vector<fs::path> files;
  if (start.shell) add_files(files, arquivos_do_programa(*start.shell));
  for (const fs::path& program : start.programas) add_files(files, arquivos_do_programa(program));
  return files;
}

}  // namespace

bool falha_de_teste(std::string_view nome) {
  const auto asked = plataforma::environment_variable("MORVIK_TESTE_GIT");
  return asked && *asked == nome;
}

std::optional<std::string> barreira_ausente() {
  const auto programs = git_programs();
  return programs ? (*programs)->absent : programs.error().texto;
}

Resultado<Domain> barreira_sem_escrita() { return barreira_do_repositorio({}, {}); }

Resultado<Domain> barreira_do_repositorio(const fs::path& folder, const PastasDoRepositorio& pastas) {
  const auto found = git_programs();
  if (!found) return std::unexpected(found.error());
  const auto& programs = *found;
  if (programs->absent) return Domain{};
  const bool own_top = !pastas.topo.empty() && (folder == pastas.topo || within_folder(folder, pastas.topo));
  std::vector<fs::path> writable;
  for (const fs::path& path : {own_top ? pastas.topo : fs::path(), pastas.pasta_git, pastas.pasta_comum}) {
    if (!path.empty()) writable.push_back(path);
  }
  auto users = inicio_do_usuario(pastas.do_usuario);
  for (const std::string& command : pastas.comandos_do_usuario) add_files(users.executaveis, started_by(command));
  for (fs::path& path : users.pastas_de_escrita) writable.push_back(std::move(path));
  std::pair key{programs->generation, std::vector<Held>{}};
  for (const fs::path& path : writable) key.second.push_back(held(path));
  for (const PastaGuardada& folder : pastas.entregues) key.second.push_back(held(folder));
  // Executables after a mark no folder is, so the two lists never blur.
  key.second.push_back(Held{});
  for (const fs::path& path : users.executaveis) key.second.push_back(held(path, true));
  auto& shared = domains();
  {
    std::lock_guard lock(shared.mutex);
    if (const auto found = shared.by_repository.find(key); found != shared.by_repository.end()) return found->second;
  }
  auto rules = programs->executing;
  rules.executaveis.insert(rules.executaveis.end(), users.executaveis.begin(), users.executaveis.end());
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
