// What the user's own configuration asks of git runs in Morvik's confined
// git as in theirs: signing, a global hooks folder, filters named by any
// path; a clean filter the barrier keeps from starting stores nothing; and
// the barrier follows git's files as they change on disk.
#include <cstdlib>
#include <functional>

#include <gtest/gtest.h>

#include "core/git/barreira.hpp"
#include "core/git/processo.hpp"
#include "core/git/retencao.hpp"
#include "core/git/runner.hpp"
#include "tests/support/env.hpp"
#include "tests/support/git_repo.hpp"

namespace morvik::git {
namespace {

namespace fs = std::filesystem;

void executable(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  test::write_file(file, text);
  fs::permissions(file, fs::perms::owner_all);
}

// A program of the user's, run as they would run it.
ProcessOutput outside(const std::vector<std::string>& argv) {
  auto output = run_captured(argv);
  EXPECT_TRUE(output) << output.error().texto;
  return output ? *output : ProcessOutput{};
}

// A repository of the user's, with a home of theirs whose ~/.gitconfig the
// rows write.
struct UsersOwn : ::testing::Test {
  UsersOwn() {
    repo.commit({{".gitattributes", "*.seg filter=meu\n"}, {"a.txt", "um\n"}});
    env.set("HOME", home().string());
    env.set("GNUPGHOME", (home() / ".gnupg").string());
    env.set("GIT_CONFIG_GLOBAL", (home() / ".gitconfig").string());
  }

  fs::path home() const { return beside / "casa"; }

  // The user's own git, outside the barrier, to check what Morvik's did.
  ProcessOutput users_git(std::vector<std::string> args) const {
    args.insert(args.begin(), {"git", "-C", repo.path().string()});
    return outside(args);
  }

  test::GitEnvironment git_env;
  test::GitRepo repo;
  test::TempDir beside;
  test::EnvGuard env;
};

// With sh's own words alone: the barrier lets a script's interpreter start,
// not every program the script might name.
const std::string kCipher = "#!/bin/sh\nwhile IFS= read -r l; do printf 'cifrado:%s\\n' \"$l\"; done\n";

TEST_F(UsersOwn, RunsInTheBarrierAsInTheirGit) {
  struct Row {
    const char* name;
    std::function<std::string(const fs::path& home)> gitconfig;
    std::function<void(UsersOwn&)> check;
  };
  const auto stored_encoded = [](UsersOwn& t) {
    EXPECT_EQ(t.repo.git({"cat-file", "-p", ":segredo.seg"}), "cifrado:token=SECRET\n");
  };
  const auto verifies = [](UsersOwn& t) {
    const auto verified = t.users_git({"verify-commit", "HEAD"});
    EXPECT_EQ(verified.status, 0) << verified.err;
  };
  const Row rows[] = {
      {"a filter named by ~/",
       [](const fs::path& home) {
         executable(home / "filtros" / "cifra", kCipher);
         return std::string("[filter \"meu\"]\n\tclean = ~/filtros/cifra\n");
       },
       stored_encoded},
      {"a filter named by a quoted path",
       [](const fs::path& home) {
         executable(home / "filtros meus" / "cifra", kCipher);
         return "[filter \"meu\"]\n\tclean = \"\\\"" + (home / "filtros meus" / "cifra").string() + "\\\"\"\n";
       },
       stored_encoded},
      {"a filter found on PATH",
       [](const fs::path&) { return std::string("[filter \"meu\"]\n\tclean = sed s/^/cifrado:/\n"); }, stored_encoded},
      {"a global hooks folder",
       [](const fs::path& home) {
         executable(home / "ganchos" / "pre-commit",
                    "#!/bin/sh\necho feito >> \"$(git rev-parse --git-common-dir)/marca\"\n");
         return "[core]\n\thooksPath = " + (home / "ganchos").string() + "\n";
       },
       [](UsersOwn& t) { EXPECT_EQ(test::read_file(t.repo / ".git" / "marca"), "feito\n"); }},
      {"ssh signing",
       [](const fs::path& home) {
         fs::create_directories(home / ".ssh");
         const auto key = home / ".ssh" / "chave";
         const auto made = outside({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key.string()});
         EXPECT_EQ(made.status, 0) << made.err;
         test::write_file(home / ".ssh" / "assinantes",
                          "test@morvik.local namespaces=\"git\" " + test::read_file(key.string() + ".pub"));
         return "[commit]\n\tgpgSign = true\n[gpg]\n\tformat = ssh\n[user]\n\tsigningKey = " + key.string() +
                "\n[gpg \"ssh\"]\n\tallowedSignersFile = " + (home / ".ssh" / "assinantes").string() + "\n";
       },
       verifies},
      {"openpgp signing, the agent started in the barrier",
       [](const fs::path& home) {
         fs::create_directories(home / ".gnupg");
         fs::permissions(home / ".gnupg", fs::perms::owner_all);
         const auto made = outside({"gpg", "--batch", "--passphrase", "", "--quick-gen-key",
                                    "Morvik Test <test@morvik.local>", "ed25519", "sign", "never"});
         EXPECT_EQ(made.status, 0) << made.err;
         outside({"gpgconf", "--kill", "gpg-agent"});
         return std::string("[commit]\n\tgpgSign = true\n[user]\n\tsigningKey = test@morvik.local\n");
       },
       verifies},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    test::write_file(home() / ".gitconfig", row.gitconfig(home()));
    test::write_file(repo / "segredo.seg", "token=SECRET\n");
    const auto staged = run_git(git_command(repo.path(), {"add", "segredo.seg"}));
    ASSERT_TRUE(staged) << staged.error().texto;
    const auto command = git_command(repo.path(), {"commit", "-q", "-m", row.name});
    ASSERT_NE(command.barreira, nullptr) << (command.recusa ? command.recusa->texto : "");
    const auto committed = run_git(command);
    ASSERT_TRUE(committed) << committed.error().texto;
    row.check(*this);
    outside({"gpgconf", "--kill", "gpg-agent"});
    test::write_file(home() / ".gitconfig", "");
    test::write_file(repo / "segredo.seg", "limpo\n");
    repo.git({"-c", "filter.meu.clean=cat", "commit", "-qam", "limpo"});
  }
}

// The user's git would store the file through the filter or not at all: one
// the barrier keeps from starting (a program the repository holds) stops
// the call, saying which filter, and the index keeps what it had.
TEST_F(UsersOwn, AFilterTheBarrierKeepsFromStartingStoresNothing) {
  executable(repo / "bin" / "limpa", kCipher);
  test::write_file(home() / ".gitconfig", "[filter \"meu\"]\n\tclean = bin/limpa\n");
  test::write_file(repo / "segredo.seg", "token=SECRET\n");
  const auto staged = run_git(git_command(repo.path(), {"add", "segredo.seg"}));
  ASSERT_FALSE(staged);
  EXPECT_EQ(staged.error().tipo, Erro::Tipo::recusado);
  EXPECT_NE(staged.error().texto.find("filter.meu"), std::string::npos) << staged.error().texto;
  EXPECT_NE(repo.try_git({"cat-file", "-e", ":segredo.seg"}).exit_code, 0);
}

// The user's own git would let their hook write anywhere; under the barrier
// it writes inside the repository only, and the failure says it was the
// barrier, naming the setting, not a bare "Permission denied".
TEST_F(UsersOwn, AHookOfTheirsWritingOutsideFailsNamingTheBarrierAndTheSetting) {
  executable(home() / "ganchos" / "pre-commit", "#!/bin/sh\necho fora > '" + (beside / "fora").string() + "'\n");
  test::write_file(home() / ".gitconfig", "[core]\n\thooksPath = " + (home() / "ganchos").string() + "\n");
  const auto committed = run_git(git_command(repo.path(), {"commit", "-q", "--allow-empty", "-m", "fora"}));
  ASSERT_FALSE(committed);
  EXPECT_NE(committed.error().texto.find("core.hookspath"), std::string::npos) << committed.error().texto;
  EXPECT_FALSE(fs::exists(beside / "fora"));
}

// The same hook's failure is a refusal an answer lifts: once the user let
// this repository's git run as their own, for what it lists now (nothing),
// the same call runs without the barrier and the hook writes where it
// writes in their git. A repository that lists something beyond the answer
// is back under the barrier.
TEST_F(UsersOwn, AnAnswerToRunAsTheirOwnLetsTheHookWriteOutside) {
  executable(home() / "ganchos" / "pre-commit", "#!/bin/sh\necho fora > '" + (beside / "fora").string() + "'\n");
  test::write_file(home() / ".gitconfig", "[core]\n\thooksPath = " + (home() / "ganchos").string() + "\n");
  const Args commit = {"commit", "-q", "--allow-empty", "-m", "fora"};
  const auto refused = run_git(git_command(repo.path(), commit));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().tipo, Erro::Tipo::recusado) << refused.error().texto;
  EXPECT_TRUE(rodar_como_o_seu_mudaria(repo.path()));

  struct Forget {
    ~Forget() { buscar_respostas_como_o_seu_em({}); }
  } forget;
  const fs::path project = repo.path();
  buscar_respostas_como_o_seu_em([project] {
    return std::vector<std::pair<fs::path, ProgramasPermitidos>>{
        {project, [](const std::vector<std::string>& lines) { return lines.empty(); }}};
  });
  EXPECT_FALSE(rodar_como_o_seu_mudaria(repo.path()));
  const auto command = git_command(repo.path(), commit);
  EXPECT_EQ(command.barreira, nullptr);
  const auto committed = run_git(command);
  ASSERT_TRUE(committed) << committed.error().texto;
  EXPECT_EQ(test::read_file(beside / "fora"), "fora\n");

  repo.git({"config", "filter.x.clean", "cat"});
  EXPECT_NE(git_command(repo.path(), commit).barreira, nullptr);
  EXPECT_TRUE(rodar_como_o_seu_mudaria(repo.path()));
}

// As a package upgrade leaves it: a new file renamed over git, or git first
// on PATH that could not start a moment ago. The next call runs in a barrier
// drawn for the git there now; none runs bare while it cannot tell.
TEST_F(UsersOwn, TheBarrierFollowsTheGitOnDisk) {
  const fs::path folder = beside / "bin";
  fs::create_directories(folder);
  const fs::path git = folder / "git";
  const fs::path real = test::real_git();
  env.set("PATH", folder.string() + ":" + std::string(getenv("PATH")));
  const auto put = [&](bool whole) {
    const fs::path next = folder / "git.novo";
    fs::copy_file(real, next, fs::copy_options::overwrite_existing);
    // Only the ELF header: the kernel will not start it.
    if (!whole) fs::resize_file(next, 64);
    fs::permissions(next, fs::perms::owner_all);
    fs::rename(next, git);
  };
  const auto runs = [&](const char* when) {
    SCOPED_TRACE(when);
    const auto command = git_command(repo.path(), {"status", "--porcelain"});
    ASSERT_FALSE(command.recusa) << command.recusa->texto;
    ASSERT_NE(command.barreira, nullptr);
    const auto status = run_git(command);
    EXPECT_TRUE(status) << status.error().texto;
  };
  put(true);
  runs("first");
  put(true);
  runs("after a new git was renamed over it");
  put(false);
  const auto refused = git_command(repo.path(), {"status", "--porcelain"});
  ASSERT_TRUE(refused.recusa);
  EXPECT_EQ(refused.recusa->tipo, Erro::Tipo::recusado) << refused.recusa->texto;
  put(true);
  runs("with git back");
}

}  // namespace
}  // namespace morvik::git
