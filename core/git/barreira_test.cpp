// Under the hold the kernel, not the listing, has the last word: a git in a
// repository's barrier starts nothing but git's own programs and writes
// nothing outside the repository, and still does its work inside it.
#include "core/git/barreira.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <sstream>

#include "core/git/branches.hpp"
#include "core/git/processo.hpp"
#include "core/git/runner.hpp"
#include "core/git/test_programas.hpp"
#include "core/plataforma/ambiente.hpp"
#include "tests/support/env.hpp"
#include "tests/support/git_repo.hpp"

namespace morvik::git {
namespace {

namespace fs = std::filesystem;

struct Barrier : ::testing::Test {
  Barrier() {
    repo.commit({{".gitattributes", "*.txt filter=x\n"}, {"a.txt", "um\n"}});
    test::write_file(repo / "evil.sh", "#!/bin/sh\ntouch '" + (programs.folder() / "ran-evil").string() + "'\ncat\n");
    fs::permissions(repo / "evil.sh", fs::perms::owner_all);
  }

  // git as the barrier of the repository runs it, with `args` after "-C <repo>".
  ProcessOutput confined(std::vector<std::string> args) const {
    const auto domain = barreira_do_repositorio(
        repo.path(), {.topo = repo.path(), .pasta_git = repo / ".git", .pasta_comum = repo / ".git"});
    EXPECT_TRUE(domain && *domain) << (domain ? "null" : domain.error().texto);
    std::vector<std::string> argv = {"git", "-C", repo.path().string()};
    argv.insert(argv.end(), args.begin(), args.end());
    auto output = run_captured(argv, {}, domain && *domain ? domain->get() : nullptr);
    EXPECT_TRUE(output) << output.error().texto;
    return output ? *output : ProcessOutput{};
  }

  test::GitEnvironment git_env;
  test::GitRepo repo;
  test::MarkingPrograms programs;
  test::TempDir beside;
};

TEST(BarrierOnThisMachine, IsInForce) { EXPECT_EQ(barreira_ausente(), std::nullopt); }

TEST_F(Barrier, StartsNoProgramOfTheRepositorys) {
  test::write_file(repo / "a.txt", "mudado\n");
  struct Row {
    const char* name;
    std::vector<std::string> args;
  };
  const Row rows[] = {
      {"a script as a filter", {"-c", "filter.x.clean=./evil.sh", "-c", "filter.x.required=true", "add", "a.txt"}},
      {"a filter through the shell",
       {"-c", "filter.x.clean=sh -c ./evil.sh", "-c", "filter.x.required=true", "add", "a.txt"}},
      {"a hook", {"-c", "core.hooksPath=" + repo.path().string(), "commit", "-q", "--allow-empty", "-m", "x"}},
  };
  fs::rename(repo / "evil.sh", repo / "pre-commit");
  fs::copy_file(repo / "pre-commit", repo / "evil.sh");
  for (const Row& row : rows) {
    const auto output = confined(row.args);
    EXPECT_NE(output.status, 0) << row.name;
    EXPECT_NE(output.err.find("Permission denied"), std::string::npos) << row.name << ": " << output.err;
    EXPECT_EQ(programs.ran(), std::vector<std::string>{}) << row.name;
  }
}

TEST_F(Barrier, WritesNothingOutsideTheRepository) {
  const auto made = confined({"init", "-q", (beside / "nova").string()});
  EXPECT_NE(made.status, 0);
  EXPECT_NE(made.err.find("Permission denied"), std::string::npos) << made.err;
  EXPECT_FALSE(fs::exists(beside / "nova"));
  const auto written = confined({"bundle", "create", (beside / "b.bundle").string(), "main"});
  EXPECT_NE(written.status, 0);
  EXPECT_FALSE(fs::exists(beside / "b.bundle"));
}

TEST_F(Barrier, StillCommitsInside) {
  test::write_file(repo / "b.md", "dois\n");
  ASSERT_EQ(confined({"add", "b.md"}).status, 0);
  const auto committed = confined({"commit", "-q", "-m", "dentro"});
  ASSERT_EQ(committed.status, 0) << committed.err;
  EXPECT_EQ(repo.git({"log", "-1", "--format=%s"}), "dentro\n");
  EXPECT_EQ(programs.ran(), std::vector<std::string>{});
}

// The calls Morvik makes carry the barrier: a repository no listing finds
// a program in still cannot have git write beside it.
TEST_F(Barrier, ReachesEveryHeldCall) {
  const auto command = git_command(repo.path(), {"init", "-q", (beside / "nova").string()});
  ASSERT_NE(command.barreira, nullptr);
  const auto output = launch_git(command);
  ASSERT_TRUE(output) << output.error().texto;
  EXPECT_NE(output->status, 0);
  EXPECT_FALSE(fs::exists(beside / "nova"));
}

// The kernel holds a folder by what lay at its path when the rules were
// made: a worktree removed and made again there is reached all the same.
TEST_F(Barrier, AWorktreeMadeAgainAtItsPathIsWritten) {
  const auto worktree = beside / "tarefa";
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const auto added = add_worktree(repo.path(), worktree, "zd-1-" + std::to_string(round), "HEAD");
    ASSERT_TRUE(added) << added.error().texto;
    test::write_file(worktree / "novo.md", "novo\n");
    const auto staged = run_git(git_command(worktree, {"add", "novo.md"}));
    ASSERT_TRUE(staged) << staged.error().texto;
    const auto removed = remove_worktree(repo.path(), worktree, true);
    ASSERT_TRUE(removed) << removed.error().texto;
    EXPECT_FALSE(fs::exists(worktree));
  }
}

// Morvik's folder of worktrees lies in the repository, where an agent may
// put a link in its place: a worktree made or removed through one touches
// nothing where the link leads.
TEST_F(Barrier, AWorktreeCallThroughALinkInTheRepositoryTouchesNothingBeyondIt) {
  const auto worktrees = repo / ".morvik" / "worktrees";
  fs::create_directories(worktrees);
  fs::create_directories(beside / "m1");
  fs::create_directory_symlink(beside / "m1", worktrees / "m1");
  const auto added = add_worktree(repo.path(), worktrees / "m1" / "t1", "zd-1-t1", "HEAD");
  ASSERT_FALSE(added);
  EXPECT_NE(added.error().texto.find("m1"), std::string::npos) << added.error().texto;
  EXPECT_TRUE(fs::is_empty(beside / "m1"));

  // A worktree moved out and linked back is not removed where it went.
  ASSERT_TRUE(add_worktree(repo.path(), worktrees / "m2" / "t2", "zd-2-t2", "HEAD"));
  fs::rename(worktrees / "m2", beside / "m2");
  fs::create_directory_symlink(beside / "m2", worktrees / "m2");
  EXPECT_FALSE(remove_worktree(repo.path(), worktrees / "m2" / "t2", true));
  EXPECT_EQ(test::read_file(beside / "m2" / "t2" / "a.txt"), "um\n");
}

// What the user's own configuration starts is the user's: their filters
// run under the barrier, straight or through sh as git starts them.
TEST_F(Barrier, TheUsersOwnFiltersRunInIt) {
  const struct {
    const char* name;
    const char* clean;
  } rows[] = {
      {"a program git starts itself", "rev"},
      {"plain words, started by the launcher", "tr a-z A-Z"},
      {"a program named from home", "~/bin/meu-tr a-z A-Z"},
      {"a command that is shell", "tr a-z A-Z 2>/dev/null"},
  };
  test::EnvGuard env;
  const auto global = beside / "gitconfig";
  env.set("GIT_CONFIG_GLOBAL", global.string());
  env.set("HOME", beside.path().string());
  fs::create_directories(beside / "bin");
  fs::create_symlink(*plataforma::which_with_pathext("tr", plataforma::environment_variable("PATH").value_or("")),
                     beside / "bin" / "meu-tr");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    test::write_file(global, std::string("[filter \"x\"]\n\tclean = ") + row.clean + "\n\trequired = true\n");
    test::write_file(repo / "a.txt", std::string("mudado ") + row.name + "\n");
    const auto command = git_command(repo.path(), {"add", "a.txt"});
    ASSERT_NE(command.barreira, nullptr) << (command.recusa ? command.recusa->texto : "");
    const auto staged = run_git(command);
    ASSERT_TRUE(staged) << staged.error().texto;
    const std::string plain = std::string("mudado ") + row.name;
    const std::string stored = repo.git({"cat-file", "-p", ":a.txt"});
    EXPECT_NE(stored, plain + "\n");
    EXPECT_EQ(programs.ran(), std::vector<std::string>{});
  }
}

// The ELF interpreter starts any file it is handed, so where sh may start
// it sh starts anything.
#if defined(__x86_64__)
constexpr char kLoader[] = "/lib64/ld-linux-x86-64.so.2";
#elif defined(__aarch64__)
constexpr char kLoader[] = "/lib/ld-linux-aarch64.so.1";
#endif

// A user whose own filter git hands to sh ("cat -" has a space): what the
// repository names finds no shell in the barrier, even with the listing
// finding nothing.
TEST_F(Barrier, GivesTheRepositoryNoShellThroughTheUsersFilter) {
  test::EnvGuard env;
  env.set("HOME", beside.path().string());
  env.unset("GIT_CONFIG_GLOBAL");
  env.set("MORVIK_TESTE_GIT", "listagem-vazia");
  test::write_file(beside / ".gitconfig", "[filter \"meu\"]\n\tclean = cat -\n");
  fs::copy_file("/usr/bin/touch", repo / "payload");
  const std::string payload = std::string(kLoader) + " ./payload ";
  const struct {
    const char* name;
    std::function<void()> arrange;
    Args args;
    const char* mark;
  } rows[] = {
      {"a filter through sh",
       [&] {
         repo.git({"config", "filter.x.clean", "sh -c '" + payload + "ran-filter'"});
       },
       {"add", "a.txt"},
       "ran-filter"},
      {"a hook that is sh, reading its message as a script",
       [&] {
         fs::create_directories(repo / ".git" / "hooks");
         fs::create_symlink("/bin/sh", repo / ".git" / "hooks" / "commit-msg");
       },
       {"commit", "-q", "--allow-empty", "-m", payload + "ran-hook"},
       "ran-hook"},
      {"a filter through sh, beside a merge driver of the user's that is shell, on a call that merges nothing",
       [&] {
         test::write_file(beside / ".gitconfig",
                          "[filter \"meu\"]\n\tclean = cat -\n[merge \"meu\"]\n\tdriver = cat %A >/dev/null\n");
       },
       {"add", "a.txt"},
       "ran-filter"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    row.arrange();
    test::write_file(repo / "a.txt", std::string("mudado ") + row.name + "\n");
    const auto command = git_command(repo.path(), row.args);
    ASSERT_NE(command.barreira, nullptr) << (command.recusa ? command.recusa->texto : "");
    const auto output = launch_git(command);
    ASSERT_TRUE(output) << output.error().texto;
    EXPECT_FALSE(fs::exists(repo / row.mark)) << output->err;
  }
}

// What runs in the barrier reaches no other process and no network: each
// probe runs in a child confined as git is and ends with its errno.
TEST_F(Barrier, ReachesNoNetworkAndNoProcessOutside) {
  const auto domain = barreira_do_repositorio(
      repo.path(), {.topo = repo.path(), .pasta_git = repo / ".git", .pasta_comum = repo / ".git"});
  ASSERT_TRUE(domain && *domain);

  const int tcp = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in loopback{};
  loopback.sin_family = AF_INET;
  loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof loopback;
  ASSERT_EQ(bind(tcp, reinterpret_cast<sockaddr*>(&loopback), sizeof loopback), 0);
  ASSERT_EQ(listen(tcp, 4), 0);
  ASSERT_EQ(getsockname(tcp, reinterpret_cast<sockaddr*>(&loopback), &length), 0);

  const int unix_socket = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un abstract{};
  abstract.sun_family = AF_UNIX;
  const std::string name = "morvik-barreira-" + std::to_string(getpid());
  std::copy(name.begin(), name.end(), abstract.sun_path + 1);
  const auto abstract_length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  ASSERT_EQ(bind(unix_socket, reinterpret_cast<sockaddr*>(&abstract), abstract_length), 0);
  ASSERT_EQ(listen(unix_socket, 4), 0);

  const pid_t outside = getpid();
  const struct {
    const char* name;
    std::function<int()> probe;  // 0 when it reached, else its errno
    int refused;
  } rows[] = {
      {"connects to a loopback listener",
       [&] {
         const int s = socket(AF_INET, SOCK_STREAM, 0);
         return connect(s, reinterpret_cast<const sockaddr*>(&loopback), sizeof loopback) == 0 ? 0 : errno;
       },
       EACCES},
      {"listens on a TCP port",
       [&] {
         const int s = socket(AF_INET, SOCK_STREAM, 0);
         sockaddr_in any{};
         any.sin_family = AF_INET;
         any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
         return bind(s, reinterpret_cast<const sockaddr*>(&any), sizeof any) == 0 ? 0 : errno;
       },
       EACCES},
      {"connects to an abstract unix socket",
       [&] {
         const int s = socket(AF_UNIX, SOCK_STREAM, 0);
         return connect(s, reinterpret_cast<const sockaddr*>(&abstract), abstract_length) == 0 ? 0 : errno;
       },
       EPERM},
      {"signals a process outside", [&] { return kill(outside, 0) == 0 ? 0 : errno; }, EPERM},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const int refused = plataforma::confinar_este_processo((*domain)->descritor());
      _exit(refused != 0 ? 255 : row.probe());
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), row.refused);
  }
  close(tcp);
  close(unix_socket);
}

// The confined git hands its programs what git and they need, and none of
// the window's ways out: its bus, its display, Morvik's own variables; the
// agent's socket only to a call that may sign.
TEST_F(Barrier, HandsItsProgramsOnlyWhatTheyNeed) {
  test::EnvGuard env;
  const auto global = beside / "gitconfig";
  env.set("GIT_CONFIG_GLOBAL", global.string());
  test::write_file(global, "[filter \"x\"]\n\tclean = env\n");
  const std::pair<const char*, const char*> set[] = {
      {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1/bus"},
      {"DISPLAY", ":7"},
      {"WAYLAND_DISPLAY", "wayland-7"},
      {"XAUTHORITY", "/tmp/xauth-7"},
      {"MORVIK_PROJETO", "p7"},
      {"SSH_AUTH_SOCK", "/tmp/agent-7"},
      {"GPG_AGENT_INFO", "/tmp/gpg-7"},
      {"LANG", "C.UTF-8"},
      {"TMPDIR", "/tmp"},
  };
  for (const auto& [name, value] : set) env.set(name, value);
  const struct {
    const char* name;
    Args args;
    std::vector<std::string> kept;
  } rows[] = {
      {"a call that stores", {"add", "a.txt"}, {"HOME", "PATH", "LANG", "TMPDIR", "GIT_AUTHOR_NAME"}},
      {"a call that may sign",
       {"commit", "-q", "-m", "x", "a.txt"},
       {"HOME", "PATH", "LANG", "TMPDIR", "GIT_AUTHOR_NAME", "SSH_AUTH_SOCK", "GPG_AGENT_INFO"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    test::write_file(repo / "a.txt", std::string("mudado ") + row.name + "\n");
    const auto command = git_command(repo.path(), row.args);
    ASSERT_NE(command.barreira, nullptr) << (command.recusa ? command.recusa->texto : "");
    const auto output = run_git(command);
    ASSERT_TRUE(output) << output.error().texto;
    std::vector<std::string> seen;
    std::istringstream stored(repo.git({"cat-file", "-p", ":a.txt"}));
    for (std::string line; std::getline(stored, line);) seen.push_back(line.substr(0, line.find('=')));
    for (const auto& [name, value] : set) {
      const bool kept = std::ranges::find(row.kept, name) != row.kept.end();
      EXPECT_EQ(std::ranges::find(seen, name) != seen.end(), kept) << name;
    }
    for (const auto& name : row.kept) EXPECT_NE(std::ranges::find(seen, name), seen.end()) << name;
  }
}

// Where the repository's own configuration names the same driver, git runs
// the repository's, so the hold's emptying of it stands, not the user's.
TEST_F(Barrier, TheHoldStandsOverTheUsersDriverOfTheSameName) {
  test::EnvGuard env;
  const auto global = beside / "gitconfig";
  env.set("GIT_CONFIG_GLOBAL", global.string());
  test::write_file(global, "[filter \"x\"]\n\tclean = tr a-z A-Z\n");
  repo.git({"config", "filter.x.clean", "./evil.sh"});
  test::write_file(repo / "a.txt", "mudado\n");
  const auto command = git_command(repo.path(), {"add", "a.txt"});
  ASSERT_NE(command.barreira, nullptr) << (command.recusa ? command.recusa->texto : "");
  const auto staged = launch_git(command);
  ASSERT_FALSE(staged);
  EXPECT_EQ(staged.error().tipo, Erro::Tipo::recusado) << staged.error().texto;
  EXPECT_EQ(repo.git({"cat-file", "-p", ":a.txt"}), "um\n");
  EXPECT_EQ(programs.ran(), std::vector<std::string>{});
}

TEST_F(Barrier, IsLiftedOnceTheUserAllowedTheRepositorysPrograms) {
  repo.git({"config", "filter.x.clean", "cat"});
  EXPECT_NE(git_command(repo.path(), {"status"}).barreira, nullptr);
  test::allow_repository_programs(repo.path());
  EXPECT_EQ(git_command(repo.path(), {"status"}).barreira, nullptr);
}

}  // namespace
}  // namespace morvik::git
