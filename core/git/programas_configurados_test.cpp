// What a folder copied with its .git brings along: the programs its own
// configuration names are found, the user's global ones are not theirs to
// ask about, and a read-only status given the switches starts none of them.
#include "core/git/programas_configurados.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "core/git/resumo.hpp"
#include "tests/support/git_repo.hpp"

namespace morvik::git {
namespace {

namespace fs = std::filesystem;

// A shell program that leaves `marker` behind when something starts it,
// then runs `then`.
void marking_program(const fs::path& script, const fs::path& marker, std::string_view then) {
  test::write_file(script, "#!/bin/sh\ntouch '" + marker.string() + "'\n" + std::string(then) + "\n");
  ::chmod(script.c_str(), 0755);
}

std::string trimmed_output(const std::vector<std::string>& argv) {
  auto out = test::run_process(argv).out;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// A repository of its own at `path`, added and committed as a submodule.
void add_submodule(const test::GitRepo& repo, const std::string& path) {
  test::GitRepo inner;
  inner.commit({{"x.txt", "x\n"}});
  repo.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", inner.path().string(), path});
  repo.git({"commit", "-q", "-m", "submodule"});
}

// The lines with each content digest cut to its mark, which the table
// cannot know in advance.
std::vector<std::string> without_digests(std::vector<std::string> lines) {
  for (auto& line : lines) {
    if (const auto at = line.find(" (sha256 "); at != std::string::npos) line = line.substr(0, at) + " (sha256)";
  }
  return lines;
}

struct Repository {
  Repository() { repo.commit({{"a.txt", "um\n"}}); }

  fs::path hooks() const { return repo / ".git/hooks"; }

  test::GitEnvironment git_env;
  test::GitRepo repo;
  test::TempDir dir;
};

class ConfiguredPrograms : public ::testing::Test, public Repository {};

TEST(RepositoryOwnPrograms, ListsTheSettingsThatNameProgramsAndTheHooks) {
  const struct {
    const char* name;
    std::function<void(const Repository&)> shape;
    std::vector<std::string> listed;
  } cases[] = {
      {"a plain repository", [](const Repository&) {}, {}},
      {"settings that name no program",
       [](const Repository& t) {
         t.repo.git({"config", "user.name", "x"});
         t.repo.git({"config", "filter.lfs.required", "true"});
         t.repo.git({"config", "core.autocrlf", "false"});
       },
       {}},
      {"filters, drivers, hooks path, ssh, editors, pagers, signing, includes",
       [](const Repository& t) {
         for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
                  {"filter.Marca.clean", "./limpa %f"},
                  {"filter.Marca.smudge", "./suja"},
                  {"filter.outro.process", "./processa"},
                  {"merge.marca.driver", "./junta %A %O %B"},
                  {"diff.marca.textconv", "./mostra"},
                  {"diff.marca.command", "./compara"},
                  {"diff.external", "./fora"},
                  {"core.hooksPath", "ganchos"},
                  {"core.sshCommand", "./ssh"},
                  {"core.editor", "./ed"},
                  {"core.pager", "./mais"},
                  {"pager.log", "./mais"},
                  {"sequence.editor", "./ed"},
                  {"gpg.program", "./assina"},
                  {"gpg.ssh.program", "./assina"},
                  {"gpg.ssh.defaultKeyCommand", "./chave"},
                  {"includeIf.gitdir:/x/.path", "/nada"},
              }) {
           t.repo.git({"config", key, value});
         }
       },
       // The core settings join the section git's own init wrote.
       {"core.hookspath=ganchos", "core.sshcommand=./ssh", "core.editor=./ed", "core.pager=./mais",
        "filter.Marca.clean=./limpa %f", "filter.Marca.smudge=./suja", "filter.outro.process=./processa",
        "merge.marca.driver=./junta %A %O %B", "diff.marca.textconv=./mostra", "diff.marca.command=./compara",
        "diff.external=./fora", "pager.log=./mais", "sequence.editor=./ed", "gpg.program=./assina",
        "gpg.ssh.program=./assina", "gpg.ssh.defaultkeycommand=./chave", "includeif.gitdir:/x/.path=/nada"}},
      {"a filter whose name holds '='",
       [](const Repository& t) {
         t.repo.git({"config", "filter.a=b.clean", "./limpa"});
       },
       {"filter.a=b.clean=./limpa"}},
      {"a populated submodule's own settings and hooks, after the repository's",
       [](const Repository& t) {
         t.repo.git({"config", "core.sshCommand", "./ssh"});
         add_submodule(t.repo, "mod/sub");
         const fs::path inner = t.repo / "mod/sub";
         test::run_process({test::real_git(), "-C", inner.string(), "config", "filter.dentro.clean", "./limpa"});
         const auto inner_hooks =
             trimmed_output({test::real_git(), "-C", inner.string(), "rev-parse", "--git-path", "hooks"});
         marking_program(fs::path(inner_hooks).is_absolute() ? fs::path(inner_hooks) / "pre-commit"
                                                             : inner / inner_hooks / "pre-commit",
                         t.dir / "m", "");
       },
       {"core.sshcommand=./ssh", "mod/sub: filter.dentro.clean=./limpa", "mod/sub: hooks/pre-commit (sha256)"}},
      {"what an included file names, and the include",
       [](const Repository& t) {
         test::write_file(t.repo / ".git/extra", "[filter \"x\"]\n\tclean = ./limpa\n");
         t.repo.git({"config", "include.path", "extra"});
       },
       {"include.path=extra", "filter.x.clean=./limpa"}},
      {"hooks git would start; samples and files it may not run are left out",
       [](const Repository& t) {
         marking_program(t.hooks() / "post-checkout", t.dir / "m", "");
         marking_program(t.hooks() / "pre-commit", t.dir / "m", "");
         test::write_file(t.hooks() / "post-merge", "#!/bin/sh\n");
         fs::create_symlink("/bin/true", t.hooks() / "post-rewrite");
       },
       {"hooks/post-checkout (sha256)", "hooks/post-rewrite (sha256)", "hooks/pre-commit (sha256)"}},
      {"a setting of the worktree's own scope",
       [](const Repository& t) {
         t.repo.git({"config", "extensions.worktreeConfig", "true"});
         t.repo.git({"config", "--worktree", "filter.w.smudge", "./suja"});
       },
       {"filter.w.smudge=./suja"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Repository fresh;
    c.shape(fresh);
    const auto listed = programas_configurados(fresh.repo.path());
    ASSERT_TRUE(listed) << listed.error().texto;
    EXPECT_EQ(without_digests(linhas_dos_programas(*listed)), c.listed);
  }
}

TEST_F(ConfiguredPrograms, TheUsersGlobalConfigurationAndAFolderOutsideAnyRepositoryHaveNone) {
  test::EnvGuard env;
  const auto global = dir / "gitconfig";
  test::write_file(global, "[filter \"lfs\"]\n\tclean = git-lfs clean -- %f\n[core]\n\thooksPath = /ganchos\n");
  env.set("GIT_CONFIG_GLOBAL", global.string());
  for (const fs::path& folder : {repo.path(), dir.path()}) {
    const auto listed = programas_configurados(folder);
    ASSERT_TRUE(listed) << listed.error().texto;
    EXPECT_EQ(*listed, std::vector<ProgramaConfigurado>{});
  }
}

// What the user allowed is what runs: the same names over other content are
// another list, so the answer no longer covers them.
TEST_F(ConfiguredPrograms, AHookOrAFiltersScriptChangedAfterwardsListsAnew) {
  marking_program(hooks() / "post-checkout", dir / "m", "");
  marking_program(repo / "limpa", dir / "m", "cat");
  repo.git({"config", "filter.x.clean", "./limpa %f"});
  repo.git({"config", "filter.y.clean", "/usr/bin/cat"});
  const auto before = programas_configurados(repo.path());
  ASSERT_TRUE(before) << before.error().texto;
  ASSERT_EQ(before->size(), 3u);
  EXPECT_FALSE((*before)[0].conteudo.empty()) << "a script inside the checkout";
  EXPECT_TRUE((*before)[1].conteudo.empty()) << "a program outside it";
  EXPECT_FALSE((*before)[2].conteudo.empty()) << "the hook";

  const struct {
    const char* name;
    std::function<void()> change;
  } changes[] = {
      {"the hook", [&] { marking_program(hooks() / "post-checkout", dir / "outro", ""); }},
      {"the filter's script", [&] { marking_program(repo / "limpa", dir / "outro", "cat"); }},
  };
  auto last = linhas_dos_programas(*before);
  for (const auto& c : changes) {
    SCOPED_TRACE(c.name);
    c.change();
    const auto after = programas_configurados(repo.path());
    ASSERT_TRUE(after) << after.error().texto;
    EXPECT_NE(linhas_dos_programas(*after), last);
    last = linhas_dos_programas(*after);
  }
}

}  // namespace
}  // namespace morvik::git
