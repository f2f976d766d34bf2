// Turns taken by concurrent `morvik vez` processes of the real executable.
#include "core/coordenacao/conduzir_vez.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

#include "core/coordenacao/estado_recurso.hpp"
#include "core/coordenacao/processo_de_teste.hpp"
#include "core/coordenacao/turnos_de_teste.hpp"

namespace morvik::coordenacao {
namespace {

using namespace std::chrono_literals;
using teste::Background;
using teste::cli;
using teste::mission_task;
using teste::Vars;

Vars fast_task(const std::filesystem::path& projeto, std::uint32_t tarefa) {
  auto vars = mission_task(projeto, 7, tarefa);
  vars["MORVIK_VEZ_PASSO_MS"] = "20";
  return vars;
}

std::size_t tickets(const std::filesystem::path& projeto) {
  return listar_recurso(teste::fila_de(projeto, "db"), ConfigVez{}, false).value().size();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(Vez, ConcurrentHoldersNeverOverlapAndLeaveOnlyTheLockAndTheQueue) {
  test::TempDir projeto;
  const auto log = projeto / "stamps";
  const std::string command = "echo start >> '" + log.string() + "'; sleep 0.05; echo end >> '" + log.string() + "'";
  std::vector<std::unique_ptr<Background>> runs;
  for (std::uint32_t i = 0; i < 6; ++i) {
    // Two processes of one task as well as different tasks.
    runs.push_back(std::make_unique<Background>(projeto.path(), "run" + std::to_string(i),
                                                cli({"vez", "db", "--", "sh", "-c", command}),
                                                fast_task(projeto.path(), i % 4 + 1)));
  }
  for (auto& run : runs) EXPECT_EQ(run->wait(), 0) << run->err();

  const auto stamps = lines_of(test::read_file(log));
  ASSERT_EQ(stamps.size(), 12u);
  for (std::size_t i = 0; i < stamps.size(); ++i) EXPECT_EQ(stamps[i], i % 2 == 0 ? "start" : "end") << i;
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(pasta_recursos(projeto.path()))) {
    left.push_back(entry.path().filename());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".gitignore", "db.fila", "db.trava"}));
}

TEST(Vez, KillingTheHolderEndsItsCommandTreeAndTheNextWaiterTakesTheTurn) {
  test::TempDir projeto;
  const auto pid_file = projeto / "holder.pid";
  const auto ran = projeto / "waiter.ran";
  // The shell stays the parent of sleep (more follows it), so the tree has two levels.
  Background holder(
      projeto.path(), "holder",
      cli({"vez", "db", "--", "sh", "-c", "echo $$ > '" + pid_file.string() + "'; sleep 300; echo never"}),
      fast_task(projeto.path(), 1));
  ASSERT_TRUE(
      test::wait_until([&] { return std::filesystem::exists(pid_file) && test::read_file(pid_file).ends_with("\n"); }));
  const int shell = std::stoi(test::read_file(pid_file));
  std::vector<int> tree;
  ASSERT_TRUE(test::wait_until([&] {
    tree = test::descendant_pids(shell);
    return !tree.empty();
  }));
  tree.push_back(shell);

  Background waiter(projeto.path(), "waiter", cli({"vez", "db", "--", "sh", "-c", "echo ok > '" + ran.string() + "'"}),
                    fast_task(projeto.path(), 2));
  ASSERT_TRUE(
      test::wait_until([&] { return waiter.err().find("; você está na 1ª posição da fila") != std::string::npos; }));
  const std::string status = waiter.err();
  EXPECT_TRUE(status.starts_with("db em uso pela tarefa #1 (sh -c echo $$ > '" + pid_file.string() +
                                 "'; sleep 300; echo never) há "))
      << status;
  EXPECT_TRUE(status.ends_with(" s; você está na 1ª posição da fila\n")) << status;
  EXPECT_FALSE(std::filesystem::exists(ran));

  holder.kill_now();
  EXPECT_TRUE(test::wait_until([&] {
    return std::none_of(tree.begin(), tree.end(), [](int pid) { return test::process_running(pid); });
  })) << "the command's tree outlived morvik vez";
  EXPECT_EQ(waiter.wait(), 0) << waiter.err();
  EXPECT_TRUE(std::filesystem::exists(ran));
}

// Every process of the command's tree whose parent ended passes to the
// watcher; one that ends while the command runs on is reaped then, not left a
// zombie holding a process slot until the command ends.
TEST(Vez, AnOrphanOfTheCommandsTreeIsReapedAsItEnds) {
  test::TempDir projeto;
  const auto pids = projeto / "orfaos";
  Background holder(projeto.path(), "holder",
                    cli({"vez", "db", "--", "sh", "-c",
                         "for i in 1 2 3 4 5 6 7 8; do (true & echo $! >> \"$1.tmp\"); done; "
                         "mv \"$1.tmp\" \"$1\"; sleep 300",
                         "_", pids.string()}),
                    fast_task(projeto.path(), 1));
  ASSERT_TRUE(test::wait_until([&] { return std::filesystem::exists(pids); }));
  const auto orphans = lines_of(test::read_file(pids));
  ASSERT_EQ(orphans.size(), 8u);
  for (const auto& pid : orphans) {
    ASSERT_TRUE(test::wait_until([&] { return !std::filesystem::exists("/proc/" + pid); }))
        << pid << " stayed, " << test::read_file("/proc/" + pid + "/stat");
  }
}

TEST(Vez, AKilledHolderPassesTheTurnOnlyOnceItsWholeSessionHasEnded) {
  test::TempDir projeto;
  const auto pids = projeto / "holder.pids";
  const auto log = projeto / "log";
  // The background sleep outlives its shell, which dies with morvik vez.
  Background holder(projeto.path(), "holder",
                    cli({"vez", "db", "--", "sh", "-c",
                         "sleep 300 & echo $$ $! > '" + pids.string() + ".tmp'; mv '" + pids.string() + ".tmp' '" +
                             pids.string() + "'; wait"}),
                    fast_task(projeto.path(), 1));
  ASSERT_TRUE(test::wait_until([&] { return std::filesystem::exists(pids); }));
  std::istringstream read_pids(test::read_file(pids));
  int shell = 0;
  int sleeper = 0;
  read_pids >> shell >> sleeper;
  ASSERT_GT(shell, 0);
  ASSERT_GT(sleeper, 0);

  // Each waiter's command first looks whether a process of the holder's
  // session still runs (an ended one waiting to be reaped does not).
  const std::string check = "for p in " + std::to_string(shell) + " " + std::to_string(sleeper) +
                            "; do if read -r _ _ s _ < /proc/$p/stat 2>/dev/null && [ \"$s\" != Z ] && "
                            "[ \"$s\" != X ]; then echo \"overlap $p\" >> '" +
                            log.string() +
                            "'; fi; done; "
                            "echo ran >> '" +
                            log.string() + "'";
  constexpr std::uint32_t kWaiters = 12;
  std::vector<std::unique_ptr<Background>> waiters;
  for (std::uint32_t i = 0; i < kWaiters; ++i) {
    waiters.push_back(std::make_unique<Background>(projeto.path(), "waiter" + std::to_string(i),
                                                   cli({"vez", "db", "--", "sh", "-c", check}),
                                                   fast_task(projeto.path(), i + 2)));
  }
  ASSERT_TRUE(test::wait_until([&] { return tickets(projeto.path()) == kWaiters + 1; }));
  // A holder that has held the turn for a while: its ticket gets no grace
  // once it is free, so only the lock keeps the next waiter out.
  for (const auto& entry : std::filesystem::directory_iterator(pasta_fila(pasta_recursos(projeto.path()), "db"))) {
    if (entry.path().filename().string().ends_with("-" + std::to_string(holder.pid()) + ".senha")) {
      teste::set_age(entry.path(), 20s);
    }
  }

  // The holder's watcher is its one other process. Frozen, it cannot end the
  // session yet, so for as long as it stays frozen no waiter may run.
  std::vector<int> watcher = test::descendant_pids(holder.pid());
  std::erase_if(watcher, [&](int pid) { return pid == shell || pid == sleeper; });
  ASSERT_EQ(watcher.size(), 1u);
  // The watcher leads a group of its own: adopted by init, a stopped group
  // is orphaned and the kernel wakes it with SIGHUP and SIGCONT. Adopted by
  // us, in its session, it stays frozen.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  ASSERT_EQ(kill(watcher.front(), SIGSTOP), 0);
  holder.kill_now();
  EXPECT_FALSE(test::wait_until([&] { return std::filesystem::exists(log); }, 1500ms))
      << "a waiter ran while the killed holder's session lived: " << test::read_file(log);
  ASSERT_EQ(kill(watcher.front(), SIGCONT), 0);
  for (const int adopted : {watcher.front(), shell, sleeper}) plataforma::wait_for_exit(adopted);
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 0), 0);

  for (auto& waiter : waiters) EXPECT_EQ(waiter->wait(), 0) << waiter->err();
  EXPECT_EQ(test::read_file(log), [&] {
    std::string all;
    for (std::uint32_t i = 0; i < kWaiters; ++i) all += "ran\n";
    return all;
  }());
  EXPECT_FALSE(test::process_running(sleeper));
}

// A descendant that moved to a process group of its own and whose parent
// ended (a daemon of the command's) is still the turn's: it ends with a
// killed holder, before the next holder runs.
TEST(Vez, ADescendantInAGroupOfItsOwnEndsWithAKilledHolder) {
  for (const int signal : {SIGKILL, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal));
    test::TempDir projeto;
    const auto pid_file = projeto / "daemon.pid";
    const auto log = projeto / "log";
    Background holder(projeto.path(), "holder",
                      cli({"vez", "db", "--", "sh", "-c",
                           "(perl -e 'setpgrp(0, 0); sleep 300' & echo $! > '" + pid_file.string() + ".tmp'; mv '" +
                               pid_file.string() + ".tmp' '" + pid_file.string() + "'); sleep 300"}),
                      fast_task(projeto.path(), 1));
    ASSERT_TRUE(test::wait_until([&] { return std::filesystem::exists(pid_file); }));
    const int daemon = std::stoi(test::read_file(pid_file));
    ASSERT_GT(daemon, 0);
    // In a group of its own, and its parent, the subshell, ends at once.
    ASSERT_TRUE(test::wait_until([&] {
      const auto stat = test::read_file("/proc/" + std::to_string(daemon) + "/stat");
      std::istringstream fields(stat.substr(stat.rfind(')') + 2));
      std::string state;
      int parent = 0;
      int group = 0;
      fields >> state >> parent >> group;
      return group == daemon;
    }));

    // An ended process waiting to be reaped does not count.
    const std::string check = "if read -r _ _ s _ < /proc/" + std::to_string(daemon) +
                              "/stat 2>/dev/null && [ \"$s\" != Z ] && [ \"$s\" != X ]; then echo overlap >> '" +
                              log.string() + "'; fi; echo ran >> '" + log.string() + "'";
    Background waiter(projeto.path(), "waiter", cli({"vez", "db", "--", "sh", "-c", check}),
                      fast_task(projeto.path(), 2));
    ASSERT_TRUE(test::wait_until([&] { return waiter.err().find("1ª posição da fila") != std::string::npos; }));

    ASSERT_EQ(kill(holder.pid(), signal), 0);
    EXPECT_TRUE(test::wait_until([&] { return !test::process_running(daemon); })) << "the daemon outlived the turn";
    EXPECT_EQ(waiter.wait(), 0) << waiter.err();
    EXPECT_EQ(test::read_file(log), "ran\n");
    holder.kill_now();
  }
}

// An agent's tool runner starts each call as a shell leading a group of its
// own and ends a call that ran too long by a kill of that group, or of the
// shell alone. Whichever process is killed, and however, the command's
// background child goes with the turn: the next holder never runs beside it.
TEST(Vez, ABackgroundChildEndsBeforeTheNextHolderWhateverTheCallerKills) {
  enum class Alvo { grupo_do_chamador, vez, chamador_depois_vez };
  struct Caso {
    const char* nome;
    Alvo alvo;
    int sinal;
  };
  const Caso casos[] = {
      {"SIGKILL of the caller's group", Alvo::grupo_do_chamador, SIGKILL},
      {"SIGTERM of the caller's group", Alvo::grupo_do_chamador, SIGTERM},
      {"SIGKILL of vez alone", Alvo::vez, SIGKILL},
      {"SIGTERM of vez alone", Alvo::vez, SIGTERM},
      {"SIGKILL of the caller alone, then of vez", Alvo::chamador_depois_vez, SIGKILL},
      {"SIGTERM of the caller alone, then of vez", Alvo::chamador_depois_vez, SIGTERM},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    test::TempDir projeto;
    const auto pids = projeto / "pids";
    const auto log = projeto / "log";
    plataforma::SpawnRequest request;
    request.program = "/bin/sh";
    // The command's parent is the watcher, whose parent is morvik vez.
    request.args = {"-c",
                    "\"$0\" --zd-cli vez db -- sh -c 'sleep 300 & read -r _ _ _ v _ < /proc/$PPID/stat; "
                    "echo $v $! > \"$1.tmp\"; mv \"$1.tmp\" \"$1\"; "
                    "wait' _ \"$1\"; echo after",
                    test::morvik_exe(), pids.string()};
    for (const auto& [k, v] : teste::environment_with(fast_task(projeto.path(), 1))) request.env.emplace_back(k, v);
    request.new_process_group = true;
    auto chamador = plataforma::spawn_process(request);
    ASSERT_TRUE(chamador) << chamador.error().texto;
    ASSERT_TRUE(test::wait_until([&] { return std::filesystem::exists(pids); }));
    std::istringstream read_pids(test::read_file(pids));
    int vez = 0;
    int filho = 0;
    read_pids >> vez >> filho;
    ASSERT_GT(vez, 0);
    ASSERT_GT(filho, 0);

    // An ended process waiting to be reaped does not count.
    const std::string check = "if read -r _ _ s _ < /proc/" + std::to_string(filho) +
                              "/stat 2>/dev/null && [ \"$s\" != Z ] && [ \"$s\" != X ]; then echo overlap >> '" +
                              log.string() + "'; fi; echo ran >> '" + log.string() + "'";
    Background waiter(projeto.path(), "waiter", cli({"vez", "db", "--", "sh", "-c", check}),
                      fast_task(projeto.path(), 2));
    ASSERT_TRUE(test::wait_until([&] { return waiter.err().find("1ª posição da fila") != std::string::npos; }));

    switch (c.alvo) {
      case Alvo::grupo_do_chamador: ASSERT_EQ(kill(-*chamador, c.sinal), 0); break;
      case Alvo::vez: ASSERT_EQ(kill(vez, c.sinal), 0); break;
      case Alvo::chamador_depois_vez:
        ASSERT_EQ(kill(*chamador, c.sinal), 0);
        plataforma::wait_for_exit(*chamador);
        // Orphaned, vez still holds the turn for its running command.
        EXPECT_TRUE(test::process_running(vez));
        EXPECT_TRUE(test::process_running(filho));
        EXPECT_FALSE(std::filesystem::exists(log)) << test::read_file(log);
        ASSERT_EQ(kill(vez, c.sinal), 0);
        break;
    }
    EXPECT_EQ(waiter.wait(), 0) << waiter.err();
    EXPECT_EQ(test::read_file(log), "ran\n");
    EXPECT_FALSE(test::process_running(filho)) << "the background child outlived the turn";
    if (test::process_running(filho)) kill(filho, SIGKILL);
    if (c.alvo != Alvo::chamador_depois_vez) plataforma::wait_for_exit(*chamador);
  }
}

// `morvik vez` in a terminal of its own, as in a pane: its command reads the
// terminal as a password prompt would, the caller's group keeps the
// terminal's foreground throughout (a program of the caller reading it in
// raw mode must not lose it), and a command's whole tree still ends with a
// killed holder. The caller's shell lives on afterwards, so no hang-up of
// the terminal ends the tree in vez's place.
TEST(Vez, TheCommandKeepsTheTerminalAndItsTreeStillEndsWithAKilledHolder) {
  test::TempDir projeto;
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(slave, 0);
  const auto at = [&](const char* name) { return (projeto / name).string(); };
  // The command's parent is the watcher, whose parent is morvik vez.
  const std::string script =
      "cd '" + projeto.path().string() +
      "' && "
      "\"$0\" --zd-cli vez db -- sh -c 'read -r a < /dev/tty && echo \"$a\" > primeira' && "
      "read -r b < /dev/tty && echo \"$b\" > segunda && "
      "\"$0\" --zd-cli vez db -- sh -c 'sleep 300 & a=$!; sleep 300 & read -r _ _ _ v _ < /proc/$PPID/stat; "
      "echo $v $$ $a $! > netos.tmp; "
      "mv netos.tmp netos; wait'; "
      "read -r fim < /dev/tty";
  plataforma::SpawnRequest request;
  request.program = "/bin/sh";
  request.args = {"-c", script, test::morvik_exe()};
  for (const auto& [k, v] : teste::environment_with(fast_task(projeto.path(), 1))) request.env.emplace_back(k, v);
  request.stdin_fd = request.stdout_fd = request.stderr_fd = slave;
  request.new_session = true;
  request.controlling_terminal = true;
  auto shell = plataforma::spawn_process(request);
  close(slave);
  ASSERT_TRUE(shell) << shell.error().texto;
  const auto type = [&](std::string_view line) {
    ASSERT_EQ(write(master, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  };

  type("um\n");
  EXPECT_TRUE(test::wait_until([&] { return test::read_file(at("primeira")) == "um\n"; }))
      << "the command had no terminal";
  type("dois\n");
  EXPECT_TRUE(test::wait_until([&] { return test::read_file(at("segunda")) == "dois\n"; }))
      << "the terminal was not given back after the command";

  ASSERT_TRUE(test::wait_until([&] { return std::filesystem::exists(at("netos")); }));
  EXPECT_EQ(tcgetpgrp(master), *shell) << "the command took the terminal from its caller's group";
  std::istringstream read_pids(test::read_file(at("netos")));
  int vez = 0;
  read_pids >> vez;
  ASSERT_GT(vez, 0);
  std::vector<int> tree;  // the command, then its two children
  for (int pid = 0; read_pids >> pid;) tree.push_back(pid);
  ASSERT_EQ(tree.size(), 3u);
  ASSERT_EQ(kill(vez, SIGKILL), 0);
  for (const int pid : tree) {
    EXPECT_TRUE(test::wait_until([&] { return !test::process_running(pid); })) << pid << " outlived morvik vez";
  }
  EXPECT_TRUE(test::process_running(*shell)) << "the caller's shell ended with morvik vez";
  kill(*shell, SIGKILL);
  plataforma::wait_for_exit(*shell);
  close(master);
}

// `morvik vez` run from a terminal's shell, in its foreground as in a pane: a
// process of the command's that left the caller's group and session (setsid,
// or a group of its own), at any depth, ends with the turn whatever is
// killed, the caller's whole group included, before the next holder runs.
TEST(Vez, FromATerminalAProcessThatLeftTheCallersSessionEndsWithTheTurn) {
  enum class Alvo { vez, grupo_do_chamador };
  struct Caso {
    const char* nome;
    const char* fugido;  // starts the process to end, its pid in "fugido"
    Alvo alvo;
  };
  const Caso casos[] = {
      {"a setsid child, vez killed", "setsid sleep 300 & echo $! > fugido.tmp", Alvo::vez},
      {"a setsid child, the caller's group killed", "setsid sleep 300 & echo $! > fugido.tmp", Alvo::grupo_do_chamador},
      {"a setsid grandchild, the caller's group killed", "sh -c 'setsid sleep 300 & echo $! > fugido.tmp; wait' &",
       Alvo::grupo_do_chamador},
      {"a grandchild in a group of its own, the caller's group killed",
       "sh -c 'perl -e \"setpgrp(0, 0); sleep 300\" & echo $! > fugido.tmp; wait' &", Alvo::grupo_do_chamador},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    test::TempDir projeto;
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    const auto fugido = projeto / "fugido";
    // A grandchild writes its pid in its own time; the command then stays as a long build would.
    const std::string command = std::string(c.fugido) + "\nwhile [ ! -e fugido.tmp ]; do sleep 0.01; done; " +
                                "mv fugido.tmp fugido; exec sleep 300";
    const std::string script =
        "cd '" + projeto.path().string() + "' && \"$0\" --zd-cli vez db -- sh -c \"$1\"; " + "read -r fim < /dev/tty";
    plataforma::SpawnRequest request;
    request.program = "/bin/sh";
    request.args = {"-c", script, test::morvik_exe(), command};
    for (const auto& [k, v] : teste::environment_with(fast_task(projeto.path(), 1))) request.env.emplace_back(k, v);
    request.stdin_fd = request.stdout_fd = request.stderr_fd = slave;
    request.new_session = true;
    request.controlling_terminal = true;
    auto shell = plataforma::spawn_process(request);
    close(slave);
    ASSERT_TRUE(shell) << shell.error().texto;
    ASSERT_TRUE(test::wait_until([&] { return std::filesystem::exists(fugido); }));
    const int fugitivo = std::stoi(test::read_file(fugido));
    ASSERT_GT(fugitivo, 0);
    // morvik vez is the caller's one child.
    int vez = 0;
    for (const int pid : test::descendant_pids(*shell)) {
      const auto stat = test::read_file("/proc/" + std::to_string(pid) + "/stat");
      std::istringstream fields(stat.substr(stat.rfind(')') + 2));
      std::string state;
      int parent = 0;
      fields >> state >> parent;
      if (parent == *shell) vez = pid;
    }
    ASSERT_GT(vez, 0);

    // An ended process waiting to be reaped does not count.
    const auto log = projeto / "log";
    const std::string check = "if read -r _ _ s _ < /proc/" + std::to_string(fugitivo) +
                              "/stat 2>/dev/null && [ \"$s\" != Z ] && [ \"$s\" != X ]; then echo overlap >> '" +
                              log.string() + "'; fi; echo ran >> '" + log.string() + "'";
    Background waiter(projeto.path(), "waiter", cli({"vez", "db", "--", "sh", "-c", check}),
                      fast_task(projeto.path(), 2));
    ASSERT_TRUE(test::wait_until([&] { return waiter.err().find("1ª posição da fila") != std::string::npos; }));

    ASSERT_EQ(kill(c.alvo == Alvo::vez ? vez : -*shell, SIGKILL), 0);
    EXPECT_EQ(waiter.wait(), 0) << waiter.err();
    EXPECT_EQ(test::read_file(log), "ran\n");
    EXPECT_FALSE(test::process_running(fugitivo)) << "the process outlived the turn";
    if (test::process_running(fugitivo)) kill(fugitivo, SIGKILL);
    kill(*shell, SIGKILL);
    plataforma::wait_for_exit(*shell);
    close(master);
  }
}

// However long the command runs, its ticket never looks like one a dead
// process left: its modification time comes forward on every interval, its
// access time stays.
TEST(Vez, TheHoldersTicketIsRefreshedWhileItsCommandRuns) {
  test::TempDir projeto;
  const auto started = projeto / "started";
  const auto go = projeto / "go";
  auto vars = fast_task(projeto.path(), 1);
  vars["MORVIK_VEZ_RENOVACAO_MS"] = "20";
  Background holder(
      projeto.path(), "holder",
      cli({"vez", "db", "--", "sh", "-c",
           "touch '" + started.string() + "'; while [ ! -e '" + go.string() + "' ]; do sleep 0.02; done"}),
      vars);
  ASSERT_TRUE(test::wait_until([&] { return std::filesystem::exists(started); })) << holder.err();
  const auto fila = pasta_fila(pasta_recursos(projeto.path()), "db");
  std::filesystem::path ticket;
  for (const auto& entry : std::filesystem::directory_iterator(fila)) {
    if (entry.path().extension() == ".senha") ticket = entry.path();
  }
  ASSERT_FALSE(ticket.empty());
  const auto accessed = [&] {
    struct stat info {};
    EXPECT_EQ(stat(ticket.c_str(), &info), 0);
    return info.st_atim.tv_sec;
  };
  const struct timespec old_access[2] = {{1'000'000'000, 0}, {0, UTIME_OMIT}};
  ASSERT_EQ(utimensat(AT_FDCWD, ticket.c_str(), old_access, 0), 0);

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    teste::set_age(ticket, 1h);
    EXPECT_TRUE(
        test::wait_until([&] { return idade_do_arquivo(teste::pasta(fila), ticket.filename()).value_or(1h) < 10min; }));
  }
  EXPECT_EQ(accessed(), 1'000'000'000);
  test::write_file(go, "");
  EXPECT_EQ(holder.wait(), 0) << holder.err();
}

TEST(Vez, AKilledWaiterRunAgainWithinTheGuardKeepsItsPlace) {
  test::TempDir projeto;
  const auto go = projeto / "go";
  const auto order = projeto / "order";
  const auto append = [&](const char* who) {
    return cli({"vez", "db", "--", "sh", "-c", std::string("echo ") + who + " >> '" + order.string() + "'"});
  };
  Background holder(projeto.path(), "holder",
                    cli({"vez", "db", "--", "sh", "-c", "while [ ! -e '" + go.string() + "' ]; do sleep 0.02; done"}),
                    fast_task(projeto.path(), 1));
  ASSERT_TRUE(test::wait_until([&] { return tickets(projeto.path()) == 1; }));
  auto second = std::make_unique<Background>(projeto.path(), "second", append("second"), fast_task(projeto.path(), 2));
  ASSERT_TRUE(test::wait_until([&] { return tickets(projeto.path()) == 2; }));
  Background third(projeto.path(), "third", append("third"), fast_task(projeto.path(), 3));
  ASSERT_TRUE(test::wait_until([&] { return tickets(projeto.path()) == 3; }));

  second->kill_now();
  Background again(projeto.path(), "again", append("second"), fast_task(projeto.path(), 2));
  ASSERT_TRUE(test::wait_until([&] {
    const auto live = listar_recurso(teste::fila_de(projeto.path(), "db"), ConfigVez{}, false).value();
    return std::any_of(live.begin(), live.end(),
                       [&](const Senha& s) { return s.pid == static_cast<std::uint32_t>(again.pid()); });
  }));
  test::write_file(go, "");
  EXPECT_EQ(holder.wait(), 0);
  EXPECT_EQ(again.wait(), 0) << again.err();
  EXPECT_EQ(third.wait(), 0) << third.err();
  EXPECT_EQ(test::read_file(order), "second\nthird\n");
}

}  // namespace
}  // namespace morvik::coordenacao
