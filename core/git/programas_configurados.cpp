#include "core/git/programas_configurados.hpp"

#include <fmt/format.h>
#include <fnmatch.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <algorithm>
#include <optional>
#include <set>
#include <span>
#include <string_view>

#include "core/base/idioma.hpp"
#include "core/base/pasta_guardada.hpp"
#include "core/base/utf8.hpp"
#include "core/git/ajustes_inofensivos.hpp"
#include "core/git/comando_cru.hpp"
#include "core/git/palavras_do_comando.hpp"
#include "core/git/repositorio.hpp"
#include "core/git/saida.hpp"

namespace morvik::git {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHooksPrefix = "hooks/";
// git itself gives up on a chain of includes deeper than this.
constexpr int kIncludeDepth = 10;

// A setting's key as git lists it: section and variable lower-cased, the
// subsection between them as written.
struct Key {
  std::string_view section;
  std::optional<std::string_view> subsection;
  std::string_view variable;
};

Key split_key(std::string_view key) {
  const auto first = key.find('.');
  const auto last = key.rfind('.');
  if (first == std::string_view::npos) return {key, std::nullopt, {}};
  if (first == last) return {key.substr(0, first), std::nullopt, key.substr(first + 1)};
  return {key.substr(0, first), key.substr(first + 1, last - first - 1), key.substr(last + 1)};
}

bool any_of(std::string_view value, std::initializer_list<std::string_view> names) {
  return std::ranges::find(names, value) != names.end();
}

// Settings whose value is a place (a folder, a remote's address), not a
// command: a folder there runs nothing of its own.
bool names_a_place(const Key& k) {
  if (k.section == "core" && !k.subsection) return any_of(k.variable, {"hookspath", "worktree"});
  if (k.section == "remote" && k.subsection) return any_of(k.variable, {"url", "pushurl"});
  return k.section == "url" && k.subsection.has_value();
}

fs::path absolute_in(const fs::path& base, const fs::path& path) {
  return (path.is_absolute() ? path : base / path).lexically_normal();
}

// As the kernel is given it: ".." is taken where the links before it lead.
fs::path joined(const fs::path& base, const fs::path& path) { return path.is_absolute() ? path : base / path; }

// The folder itself or one beneath it.
bool lies_within(const fs::path& path, const fs::path& folder) {
  const auto inside = path.lexically_normal().lexically_relative(folder.lexically_normal());
  return !inside.empty() && *inside.begin() != "..";
}

// git allows only a few links on the way to a file, as the kernel does.
constexpr int kLinksOnTheWay = 40;

// A proc file system answers each process with its own: "/proc/self/cwd"
// is Morvik's folder here and the project in the git it starts, and
// "/dev/fd" or "/dev/stdin" lead there. What such a way names cannot be
// read here as git reads it.
bool on_proc(const fs::path& folder) {
  struct statfs found {};
  return ::statfs(folder.c_str(), &found) == 0 && found.f_type == PROC_SUPER_MAGIC;
}

std::unexpected<Erro> through_proc(const fs::path& path) {
  return falha(
      fmt::format(fmt::runtime(tr("{} passa por um sistema de arquivos proc, que cada processo lê de um jeito",
                                  "{} passes through a proc file system, which each process reads its own way")),
                  utf8_lossy(path.native())),
      Erro::Tipo::recusado);
}

std::unexpected<Erro> unread_by_listing(const fs::path& file) {
  return falha(fmt::format(fmt::runtime(tr("o git lê {}, que a lista dos programas do repositório não leu",
                                           "git reads {}, which the listing of the repository's programs did not")),
                           utf8_lossy(file.native())),
               Erro::Tipo::recusado);
}

class Listing {
 public:
  explicit Listing(ProgramasDoRepositorio& out) : out_(out) {}

  // Nothing for a folder outside any repository.
  Resultado<void> repository(const fs::path& folder, const std::string& submodule) {
    const auto layout = layout_of(folder);
    if (!layout) return std::unexpected(layout.error());
    if (!*layout) {
      // A repository appearing in any folder above would take this one in,
      // and so would one made where no folder was.
      out_.lidos.push_back(arquivo_lido(folder, true));
      for (fs::path at = folder.lexically_normal();; at = at.parent_path()) {
        out_.lidos.push_back(arquivo_lido(at / ".git", false));
        if (at == at.root_path() || at.empty()) break;
      }
      return {};
    }
    const auto& [top, git_dir, common] = **layout;
    std::error_code error;
    const fs::path here = fs::weakly_canonical(folder, error);
    if (submodule.empty()) {
      out_.pasta_comum = common;
      out_.pasta_de_topo = top;
      out_.pasta_git = git_dir;
    }
    for (fs::path at = here;; at = at.parent_path()) {
      out_.lidos.push_back(arquivo_lido(at / ".git", false));
      if (at == top || !lies_within(at, top)) break;
    }
    top_ = top;
    git_dir_ = git_dir;
    common_ = common;
    folder_ = here;
    read_files_.clear();
    submodule_ = submodule;
    hooks_paths_ = {common / "hooks"};
    for (const fs::path& file : {common / "config", git_dir / "config.worktree"}) {
      if (auto read = config_file(file, 0); !read) return read;
    }
    if (auto checked = as_git_reads_it(here); !checked) return checked;
    std::set<fs::path> listed_hooks;
    for (const fs::path& dir : std::vector(hooks_paths_)) {
      if (auto hooked = hooks(dir, listed_hooks); !hooked) return hooked;
    }
    return submodules(folder, top, git_dir, submodule);
  }

 private:
  struct Layout {
    fs::path top, git_dir, common;
  };

  // Where git finds the work tree and the git folders, as git itself does.
  static Resultado<std::optional<Layout>> layout_of(const fs::path& folder) {
    std::error_code missing;
    if (!fs::is_directory(folder, missing)) return std::optional<Layout>{};
    GitCommand command =
        git_command_sem_retencao(folder, {"rev-parse", "--show-toplevel", "--absolute-git-dir", "--git-common-dir"});
    // git's own words, to tell a folder outside any repository from a
    // repository git cannot read.
    command.env.emplace_back("LC_ALL", "C");
    command.env.emplace_back("LANGUAGE", "");
    const auto found = launch_git(command);
    if (!found) return std::unexpected(found.error());
    if (found->status != 0 && found->err.find("not a git repository") != std::string::npos) {
      return std::optional<Layout>{};
    }
    if (found->status != 0) return falha(git_failure_text(command.args, found->err));
    const auto lines = output_lines(found->out);
    if (lines.size() < 3) return falha("git rev-parse: " + utf8_lossy(found->out));
    // As git names them in every folder of the repository, so a worktree's
    // listing and its project's name the same files alike.
    std::error_code error;
    Layout layout{.top = fs::weakly_canonical(lines[0], error),
                  .git_dir = fs::weakly_canonical(lines[1], error),
                  .common = fs::weakly_canonical(absolute_in(folder, lines[2]), error)};
    // Only a linked worktree's own folder shares another's refs and objects;
    // a "commondir" anywhere else sends every write of git's to a repository
    // that is not the one in the folder.
    if (layout.git_dir != layout.common && layout.git_dir.parent_path() != layout.common / "worktrees") {
      return falha(
          fmt::format(fmt::runtime(tr("a pasta do git {} guarda suas referências e objetos em outro repositório, {}",
                                      "the git folder {} keeps its refs and objects in another repository, {}")),
                      utf8_lossy(layout.git_dir.native()), utf8_lossy(layout.common.native())));
    }
    return std::optional<Layout>{std::move(layout)};
  }

  // A filter's or a merge driver's command: what git itself starts on a
  // file, where no switch of Morvik's keeps it from running.
  static bool starts_a_driver(const std::string& key) {
    const Key k = split_key(key);
    if (!k.subsection) return false;
    if (k.section == "filter") return k.variable == "clean" || k.variable == "smudge" || k.variable == "process";
    return k.section == "merge" && k.variable == "driver";
  }

  // git's own account of the configuration it reads in the folder: each
  // file of the repository's scopes must be one the listing read, and a
  // relative hooks path of the user's own leads into this work tree.
  Resultado<void> as_git_reads_it(const fs::path& here) {
    const auto listed = run_git(
        git_command_sem_retencao(here, {"config", "--includes", "--show-scope", "--show-origin", "-z", "--list"}));
    if (!listed) return std::unexpected(listed.error());
    // "scope\0origin\0key\nvalue\0" per setting.
    const auto fields = nul_path_list(*listed);
    for (std::size_t i = 0; i + 2 < fields.size(); i += 3) {
      const std::string& scope = fields[i];
      const std::string& origin = fields[i + 1];
      const std::string& entry = fields[i + 2];
      const auto newline = entry.find('\n');
      const std::string key = entry.substr(0, newline);
      const std::string value = newline == std::string::npos ? "" : entry.substr(newline + 1);
      if (scope == "local" || scope == "worktree") {
        if (!origin.starts_with("file:")) return unread_by_listing(origin);
        // git names a relative file from the folder it found ".git" in.
        const fs::path named = joined(git_dir_.parent_path(), fs::path(origin.substr(5)));
        const auto file = physical(named);
        if (!file) return std::unexpected(file.error());
        if (!*file || !read_files_.contains(**file)) return unread_by_listing(named);
      } else if (submodule_.empty() && (scope == "global" || scope == "system") && !value.empty() &&
                 starts_a_driver(key)) {
        out_.comandos_do_usuario.push_back(value);
      } else if (key == "core.hookspath" && !value.empty() && !value.starts_with('/') && !value.starts_with('~') &&
                 !value.starts_with("%(prefix)/")) {
        hooks_paths_.push_back(top_ / value);
      }
    }
    return {};
  }

  // `named` as git names it: a relative include inside it is taken from
  // its folder, wherever a link leads.
  Resultado<void> config_file(const fs::path& named, int depth) {
    const auto found = physical(named);
    if (!found) return std::unexpected(found.error());
    if (!*found) return {};
    const fs::path& file = **found;
    if (depth > kIncludeDepth) return falha("include.path: " + utf8_lossy(named.native()));
    if (!read_files_.insert(file).second) return {};
    const auto listed = run_git(git_command_sem_retencao(top_, {"config", "-f", file.native(), "-z", "--list"}));
    if (!listed) return std::unexpected(listed.error());
    // "key\nvalue\0" per setting, "key\0" for one without a value.
    for (const std::string& entry : nul_path_list(*listed)) {
      const auto newline = entry.find('\n');
      const std::string key = entry.substr(0, newline);
      const std::string value = newline == std::string::npos ? "" : entry.substr(newline + 1);
      if (ajuste_inofensivo(key, value)) continue;
      const Key k = split_key(key);
      const bool include = (k.section == "include" && !k.subsection) || (k.section == "includeif" && k.subsection);
      if (include && k.variable == "path") {
        const auto included = expanded(value, named.parent_path());
        if (!included) return std::unexpected(included.error());
        auto digest = physical_digest(*included);
        if (!digest) return std::unexpected(digest.error());
        add(key, value, std::move(*digest), file);
        if (auto inner = config_file(*included, depth + 1); !inner) return inner;
        continue;
      }
      if (k.section == "core" && !k.subsection && k.variable == "worktree" &&
          (ignored_in_linked_worktree(named) || names_the_work_tree(value))) {
        continue;
      }
      if (k.section == "core" && !k.subsection && k.variable == "hookspath") {
        // Whichever value git takes, under whatever condition, its folder's
        // hooks are listed.
        auto hooks_path = expanded(value, top_);
        if (!hooks_path) return std::unexpected(hooks_path.error());
        hooks_paths_.push_back(std::move(*hooks_path));
      }
      auto digest = command_files_digest(value, !names_a_place(k));
      if (!digest) return std::unexpected(digest.error());
      add(key, value, std::move(digest->first), file, std::move(digest->second));
    }
    return {};
  }

  // A path as git expands one it reads from a config file: "~/", "~user/"
  // and "%(prefix)/" by git itself, so the file listed is the one git reads;
  // one git cannot expand fails the listing.
  Resultado<fs::path> expanded(const std::string& value, const fs::path& base) const {
    if (!value.starts_with("~") && !value.starts_with("%(prefix)/")) return joined(base, fs::path(value));
    const auto done = run_git(git_command_sem_retencao(
        top_, {"config", "-f", "/dev/null", "--type=path", "--default", value, "--get", "morvik.caminho"}));
    if (!done) return std::unexpected(done.error());
    const auto lines = output_lines(*done);
    if (lines.size() != 1 || lines.front().empty()) return falha("include.path: " + utf8_lossy(value));
    return joined(base, fs::path(lines.front()));
  }

  // Where the kernel takes a path: each link on the way followed from where
  // it stands, and ".." from the folder reached. Every component is kept as
  // read, so a link changed later reads the listing again. Nothing when the
  // path leads to no file; refused when its way passes through a proc file
  // system.
  Resultado<std::optional<fs::path>> physical(const fs::path& path) {
    using Found = std::optional<fs::path>;
    std::vector<std::string> pending;
    const auto push = [&](const fs::path& more) {
      std::vector<std::string> parts;
      for (const auto& part : more.relative_path()) parts.push_back(part.native());
      pending.insert(pending.end(), parts.rbegin(), parts.rend());
    };
    push(path);
    fs::path at = path.root_path().empty() ? fs::current_path() : fs::path("/");
    int links = 0;
    while (!pending.empty()) {
      const std::string part = std::move(pending.back());
      pending.pop_back();
      if (part.empty() || part == ".") continue;
      if (part == "..") {
        at = at.parent_path();
        continue;
      }
      const fs::path next = at / part;
      ArquivoLido& lido = out_.lidos.emplace_back(arquivo_lido(next, false));
      if (!lido.existe) return Found{};
      if (S_ISDIR(lido.modo) && !pending.empty()) lido = arquivo_lido(next, false, true);
      if (S_ISLNK(lido.modo)) {
        std::error_code error;
        const fs::path target = fs::read_symlink(next, error);
        if (error || ++links > kLinksOnTheWay) return Found{};
        if (target.is_absolute()) at = "/";
        push(target);
        continue;
      }
      at = next;
      if (S_ISDIR(lido.modo) && on_proc(at)) return through_proc(path);
      if (!S_ISDIR(lido.modo) && !pending.empty()) return Found{};
    }
    return Found{at};
  }

  Resultado<std::string> physical_digest(const fs::path& named) {
    const auto file = physical(named);
    if (!file) return std::unexpected(file.error());
    if (!*file) return std::string{};
    return digest_of(**file);
  }

  // git takes no work tree from the common config in a linked worktree: a
  // submodule's git folder names its checkout there, and each worktree of
  // that checkout shares the file.
  bool ignored_in_linked_worktree(const fs::path& named) const {
    return git_dir_ != common_ && named == common_ / "config";
  }

  // A submodule's git folder names the checkout it belongs to, which is where
  // git works already: it sends git nowhere else.
  bool names_the_work_tree(const std::string& value) const {
    const auto path = expanded(value, git_dir_);
    if (!path) return false;
    std::error_code error;
    const auto named = fs::weakly_canonical(*path, error);
    return !error && named == fs::weakly_canonical(top_, error) && !error && lies_within(folder_, top_);
  }

  // Every file the command's words name inside the repository, where sh
  // takes them: the script "sh ./limpa.sh" runs as well as "./limpa"
  // itself, and each file a pattern matches. Each is digested by its path
  // inside the repository, so the same file of every worktree digests the
  // same. The digest with why no answer can cover the command, when its
  // words are no files; and when one is a folder of the repository's
  // (`command`): what runs from it ("run-parts ganchos", a script that
  // enters it) is none of the files listed.
  Resultado<std::pair<std::string, std::string>> command_files_digest(std::string_view value, bool command) {
    const auto words = palavras_do_comando(value);
    if (!words) return std::pair<std::string, std::string>{{}, words.error().texto};
    std::string digests;
    for (const PalavraDoComando& word : *words) {
      std::vector<fs::path> files;
      if (word.padrao.empty()) {
        auto file = physical(joined(top_, fs::path(word.texto)));
        if (!file) return std::unexpected(file.error());
        if (*file) files.push_back(std::move(**file));
      } else {
        auto found = matched(word.padrao);
        if (!found) return std::unexpected(found.error());
        files = std::move(*found);
      }
      for (const fs::path& file : files) {
        if (!lies_within(file, top_)) continue;
        std::error_code error;
        if (command && fs::is_directory(file, error)) {
          return std::pair<std::string, std::string>{
              {},
              fmt::format(fmt::runtime(tr("o comando nomeia a pasta {}", "the command names the folder {}")),
                          utf8_lossy(word.texto))};
        }
        auto digest = digest_of(file);
        if (!digest) return std::unexpected(digest.error());
        if (!digest->empty()) digests += word.texto + "\n" + inside_repository(file) + "\n" + *digest + "\n";
      }
    }
    return std::pair<std::string, std::string>{digests.empty() ? std::string{} : sha256_hex(digests), {}};
  }

  std::string inside_repository(const fs::path& file) const { return file.lexically_relative(top_).native(); }

  // What sh's pattern matches inside the repository. The part before the
  // first pattern is taken where the kernel takes it; from there on only
  // real folders are entered, as a link met there leads out of what the
  // folder's listing shows.
  Resultado<std::vector<fs::path>> matched(const std::string& pattern) {
    std::vector<std::string> parts;
    for (std::size_t from = 0;;) {
      const auto slash = pattern.find('/', from);
      parts.push_back(pattern.substr(from, slash - from));
      if (slash == std::string::npos) break;
      from = slash + 1;
    }
    const auto first = std::ranges::find_if(parts, [](const std::string& part) { return has_pattern(part); });
    fs::path start = pattern.starts_with('/') ? fs::path("/") : top_;
    for (auto part = parts.begin(); part != first; ++part) start /= unescaped(*part);
    const auto base = physical(start);
    if (!base) return std::unexpected(base.error());
    std::vector<fs::path> found;
    if (!*base || !lies_within(**base, top_)) return found;
    match_in(**base, std::span(first, parts.end()), found);
    std::ranges::sort(found);
    return found;
  }

  void match_in(const fs::path& dir, std::span<const std::string> parts, std::vector<fs::path>& found) {
    if (parts.empty()) {
      found.push_back(dir);
      return;
    }
    const std::string& part = parts.front();
    const auto rest = parts.subspan(1);
    const auto enter = [&](const fs::path& next) {
      const ArquivoLido& lido = out_.lidos.emplace_back(arquivo_lido(next, false, !rest.empty()));
      if (rest.empty()) {
        if (lido.existe) found.push_back(next);
      } else if (lido.existe && S_ISDIR(lido.modo)) {
        match_in(next, rest, found);
      }
    };
    if (part.empty() || part == ".") return match_in(dir, rest, found);
    if (part == "..") return match_in(dir.parent_path(), rest, found);
    if (!has_pattern(part)) return enter(dir / unescaped(part));
    // The folder's own identity changes as a name is added or taken away.
    out_.lidos.push_back(arquivo_lido(dir, false));
    std::error_code error;
    std::vector<std::string> names;
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
      names.push_back(it->path().filename().native());
    }
    std::ranges::sort(names);
    for (const std::string& name : names) {
      if (::fnmatch(part.c_str(), name.c_str(), FNM_PERIOD) == 0) enter(dir / name);
    }
  }

  static bool has_pattern(std::string_view part) {
    for (std::size_t i = 0; i < part.size(); ++i) {
      if (part[i] == '\\') ++i;
      else if (part[i] == '*' || part[i] == '?' || part[i] == '[') return true;
    }
    return false;
  }

  static std::string unescaped(std::string_view part) {
    std::string text;
    for (std::size_t i = 0; i < part.size(); ++i) {
      if (part[i] == '\\' && i + 1 < part.size()) ++i;
      text += part[i];
    }
    return text;
  }

  Resultado<std::string> digest_of(const fs::path& path) {
    out_.lidos.push_back(arquivo_lido(path, false));
    out_.lidos.push_back(arquivo_lido(path, true));
    return digesto_do_arquivo(path);
  }

  // Every hook git could start: regular files it may run, and links, in
  // the folder the hooks path leads to. Samples are what git itself leaves
  // there and never runs. No folder is no hooks.
  Resultado<void> hooks(const fs::path& dir, std::set<fs::path>& folders_listed) {
    out_.lidos.push_back(arquivo_lido(dir, false));
    out_.lidos.push_back(arquivo_lido(dir, true));
    const auto found = physical(dir);
    if (!found) return std::unexpected(found.error());
    std::error_code error;
    if (!*found || !fs::is_directory(**found, error) || !folders_listed.insert(**found).second) return {};
    const fs::path& real = **found;
    const auto root = PastaGuardada::abrir(real);
    if (!root) return std::unexpected(root.error());
    const auto listed = root->listar({});
    if (!listed) return std::unexpected(listed.error());
    if (!*listed) return {};
    auto entries = **listed;
    std::ranges::sort(entries, {}, &EntradaDaPasta::nome);
    for (const EntradaDaPasta& entry : entries) {
      // A chmod changes no folder's identity, only the entry's own.
      out_.lidos.push_back(arquivo_lido(real / entry.nome, false));
      if (entry.nome.ends_with(".sample")) continue;
      const bool runs = entry.tipo == TipoDeEntrada::link || (entry.tipo == TipoDeEntrada::arquivo && entry.executavel);
      if (!runs) continue;
      auto digest = digest_of(real / entry.nome);
      if (!digest) return std::unexpected(digest.error());
      add(std::string(kHooksPrefix) + entry.nome, "", std::move(*digest), real);
    }
    return {};
  }

  // The index's gitlinks whose folder holds a checkout of its own: what git
  // status enters and runs git in.
  Resultado<void> submodules(const fs::path& folder, const fs::path& top, const fs::path& git_dir,
                             const std::string& submodule) {
    out_.lidos.push_back(arquivo_lido(git_dir / "index", true));
    std::error_code error;
    if (!fs::exists(git_dir / "index", error)) return {};
    // Read where git was called: the whole index, named from the top level.
    const auto staged =
        run_git(git_command_sem_retencao(folder, {"ls-files", "--stage", "-z", "--full-name", "--", ":(top)"}));
    if (!staged) return std::unexpected(staged.error());
    auto root = PastaGuardada::abrir(top);
    if (!root) return std::unexpected(root.error());
    std::set<std::string> paths;
    for (const std::string& entry : nul_path_list(*staged)) {
      const auto tab = entry.find('\t');
      if (!entry.starts_with("160000 ") || tab == std::string::npos) continue;
      const std::string path = entry.substr(tab + 1);
      // git reads an index it would not write: a gitlink leading out of the
      // top level, or one whose folder cannot be read, would send it where
      // nothing was listed.
      if (!inside_the_top(path)) return gitlink_refusal(top / path);
      out_.lidos.push_back(arquivo_lido(top / path / ".git", false));
      const auto git_entry = root->entrada(fs::path(path) / ".git");
      if (!git_entry) return gitlink_refusal(top / path, git_entry.error().texto);
      if (*git_entry) paths.insert(path);
    }
    for (const std::string& path : paths) {
      const std::string shown = submodule.empty() ? utf8_lossy(path) : submodule + "/" + utf8_lossy(path);
      if (auto layout = check_repository_layout(top / path); !layout) return layout;
      if (auto inner = repository(top / path, shown); !inner) return inner;
    }
    return {};
  }

  static bool inside_the_top(const std::string& path) {
    const fs::path relative(path);
    if (path.empty() || relative.is_absolute()) return false;
    return std::ranges::none_of(relative, [](const fs::path& part) { return part == ".." || part == "."; });
  }

  static std::unexpected<Erro> gitlink_refusal(const fs::path& path, std::string_view why = {}) {
    std::string text =
        fmt::format(fmt::runtime(tr("o índice tem um submódulo em {}, fora do repositório ou ilegível",
                                    "the index holds a submodule at {}, outside the repository or unreadable")),
                    utf8_lossy(path.native()));
    if (!why.empty()) text += fmt::format(" ({})", why);
    return falha(std::move(text), Erro::Tipo::recusado);
  }

  void add(const std::string& key, const std::string& value, std::string digest, const fs::path& from,
           std::string why_not = {}) {
    out_.programas.push_back({.submodulo = submodule_,
                              .chave = utf8_lossy(key),
                              .valor = utf8_lossy(value),
                              .conteudo = std::move(digest),
                              .arquivo = utf8_lossy(from.native()),
                              .por_que_nao = std::move(why_not)});
  }

  ProgramasDoRepositorio& out_;
  fs::path top_;
  fs::path git_dir_;
  fs::path common_;
  fs::path folder_;
  std::string submodule_;
  std::vector<fs::path> hooks_paths_;
  std::set<fs::path> read_files_;
};

// How a git call keeps a program from running: switches in its environment,
// or the environment every call already carries.
enum class Hold { hooks, filter, signing, editor, pager, always, merges, none };

Hold hold_for(const ProgramaConfigurado& program) {
  if (program.chave.starts_with(kHooksPrefix)) return Hold::hooks;
  const Key k = split_key(program.chave);
  if (k.subsection) {
    if (k.section == "filter" && any_of(k.variable, {"clean", "smudge", "process"})) return Hold::filter;
    if (k.section == "gpg") return Hold::signing;
    // A merge driver runs only where git merges files, and nothing empties it.
    if (k.section == "merge") return Hold::merges;
    // Every diff Morvik runs says --no-ext-diff --no-textconv, and no other
    // call of its prints a patch.
    if (k.section == "diff" && any_of(k.variable, {"textconv", "command"})) return Hold::always;
    // Its file's settings are listed and held one by one.
    if (k.section == "includeif" && k.variable == "path") return Hold::always;
    // Read only when talking to a remote, which no call may (GIT_ALLOW_PROTOCOL).
    if (any_of(k.section, {"remote", "url", "http", "credential"})) return Hold::always;
    if (k.section == "protocol" && k.variable == "allow") return Hold::always;
    if (k.section == "pager") return Hold::pager;
    return Hold::none;
  }
  if (k.section == "core") {
    if (k.variable == "hookspath") return Hold::hooks;
    // Every call turns it off on its command line.
    if (k.variable == "fsmonitor") return Hold::always;
    if (any_of(k.variable, {"sshcommand", "askpass", "gitproxy"})) return Hold::always;
    if (k.variable == "editor") return Hold::editor;
    if (k.variable == "pager") return Hold::pager;
    return Hold::none;
  }
  if (k.section == "include" && k.variable == "path") return Hold::always;
  if (k.section == "diff" && k.variable == "external") return Hold::always;
  if (k.section == "extensions" && k.variable == "partialclone") return Hold::always;
  if (any_of(k.section, {"credential", "http", "protocol"})) return Hold::always;
  if (k.section == "sequence" && k.variable == "editor") return Hold::editor;
  if (k.section == "pager") return Hold::pager;
  if (k.section == "gpg") return Hold::signing;
  if (program.chave == "commit.gpgsign" || program.chave == "tag.gpgsign" || program.chave == "user.signingkey" ||
      program.chave == "tag.forcesignannotated" || program.chave == "merge.verifysignatures" ||
      program.chave == "log.showsignature") {
    return Hold::signing;
  }
  return Hold::none;
}

}  // namespace

Resultado<ProgramasDoRepositorio> ler_programas(const std::filesystem::path& folder) {
  ProgramasDoRepositorio found;
  Listing listing(found);
  if (auto listed = listing.repository(folder, ""); !listed) return std::unexpected(listed.error());
  return found;
}

std::vector<std::string> linhas_dos_programas(const std::vector<ProgramaConfigurado>& programas) {
  std::vector<std::string> lines;
  lines.reserve(programas.size());
  for (const ProgramaConfigurado& program : programas) {
    std::string line = program.submodulo.empty() ? "" : program.submodulo + ": ";
    line += program.chave;
    if (!program.chave.starts_with(kHooksPrefix)) line += "=" + program.valor;
    if (!program.conteudo.empty()) line += " (sha256 " + program.conteudo + ")";
    if (!program.arquivo.empty()) line += " [" + program.arquivo + "]";
    if (!program.por_que_nao.empty()) line += " — " + program.por_que_nao;
    lines.push_back(std::move(line));
  }
  return lines;
}

const ProgramaConfigurado* programa_irretivel(const std::vector<ProgramaConfigurado>& programas, bool merges_files) {
  const auto found = std::ranges::find_if(programas, [&](const ProgramaConfigurado& program) {
    const Hold hold = hold_for(program);
    return hold == Hold::none || (merges_files && hold == Hold::merges);
  });
  return found == programas.end() ? nullptr : &*found;
}

std::vector<std::string> filtros_de_limpeza_retidos(const std::vector<ProgramaConfigurado>& programas) {
  std::set<std::string> names;
  for (const ProgramaConfigurado& program : programas) {
    const Key k = split_key(program.chave);
    if (hold_for(program) == Hold::filter && k.variable != "smudge") names.emplace(*k.subsection);
  }
  return {names.begin(), names.end()};
}

EnvOverrides sem_programas_configurados(const std::vector<ProgramaConfigurado>& programas, bool guarda_arquivos) {
  if (programas.empty()) return {};
  const std::vector<std::string> cleaning = guarda_arquivos ? filtros_de_limpeza_retidos(programas)
                                                            : std::vector<std::string>{};
  std::set<std::string> filters;
  bool editor = false;
  bool pager = false;
  for (const ProgramaConfigurado& program : programas) {
    const Hold hold = hold_for(program);
    if (hold == Hold::filter) filters.emplace(*split_key(program.chave).subsection);
    editor = editor || hold == Hold::editor;
    pager = pager || hold == Hold::pager;
  }
  std::vector<std::pair<std::string, std::string>> settings;
  for (const std::string& name : filters) {
    for (const std::string_view driver : {"clean", "smudge", "process"}) {
      settings.emplace_back("filter." + name + "." + std::string(driver), "");
    }
    // Not required, a filter emptied lets a read go on as the file lies.
    const bool required = std::ranges::find(cleaning, name) != cleaning.end();
    settings.emplace_back("filter." + name + ".required", required ? "true" : "false");
  }
  // No folder can be beneath a file, so git finds no hook at all.
  settings.emplace_back("core.hooksPath", "/dev/null");
  settings.emplace_back("commit.gpgSign", "false");
  settings.emplace_back("tag.gpgSign", "false");
  settings.emplace_back("tag.forceSignAnnotated", "false");
  settings.emplace_back("merge.verifySignatures", "false");
  settings.emplace_back("log.showSignature", "false");
  EnvOverrides env;
  env.emplace_back("GIT_CONFIG_COUNT", std::to_string(settings.size()));
  for (std::size_t i = 0; i < settings.size(); ++i) {
    env.emplace_back("GIT_CONFIG_KEY_" + std::to_string(i), settings[i].first);
    env.emplace_back("GIT_CONFIG_VALUE_" + std::to_string(i), settings[i].second);
  }
  // ":" is git's own "no editor", and "cat" its "no pager".
  if (editor) {
    env.emplace_back("GIT_EDITOR", ":");
    env.emplace_back("GIT_SEQUENCE_EDITOR", ":");
  }
  if (pager) env.emplace_back("GIT_PAGER", "cat");
  return env;
}

}  // namespace morvik::git
