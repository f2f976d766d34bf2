#include "tests/support/session_bus.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace morvik::test {
namespace {

// Starts `argv` with its standard output on a pipe and reads its first line.
pid_t spawn_reading_line(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
                         std::string& line, bool quiet = false) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  if (quiet) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> env_storage = extra_env;
  for (char** e = environ; *e != nullptr; ++e) env_storage.emplace_back(*e);
  std::vector<char*> env;
  for (auto& e : env_storage) env.push_back(e.data());
  env.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    throw std::runtime_error(argv[0] + ": " + std::strerror(rc));
  }
  char c = 0;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  return pid;
}

void end(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

}  // namespace

SessionBus::SessionBus() {
  // Quiet: it complains of every limit it may not raise.
  pid_ = spawn_reading_line({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, {}, address_, true);
  if (address_.empty()) {
    end(pid_);
    throw std::runtime_error("dbus-daemon gave no address");
  }
}

SessionBus::~SessionBus() { end(pid_); }

FakeDesktop::FakeDesktop(const SessionBus& bus, const std::vector<std::string>& options) {
  std::vector<std::string> argv{std::string(MORVIK_BINARY_DIR) + "/morvik-fake-sessao-dbus"};
  argv.insert(argv.end(), options.begin(), options.end());
  std::string ready;
  pid_ = spawn_reading_line(argv, {"DBUS_SESSION_BUS_ADDRESS=" + bus.address()}, ready);
  if (ready != "pronto") {
    end(pid_);
    throw std::runtime_error("the fake desktop did not start");
  }
}

FakeDesktop::~FakeDesktop() { stop(); }

void FakeDesktop::host_leaves() { kill(pid_, SIGUSR1); }

void FakeDesktop::stop() { end(pid_); }

}  // namespace morvik::test
