// What an agent waits for on each coordination step, against baselines timed
// in the same run:
//  - one MCP round trip (a quadro_ler call, and a ping) to a running
//    `morvik --zd-mcp`, against the same line echoed by `cat` over the same
//    kind of pipes and against starting /bin/true;
//  - one whole `morvik --zd-cli quadro` process, against one /bin/true process.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/coordenacao/linhas.hpp"
#include "core/coordenacao/quadro.hpp"
#include "core/plataforma/spawn.hpp"

namespace fs = std::filesystem;
using morvik::plataforma::EnvPairs;
using morvik::plataforma::SpawnRequest;

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// One child answering lines on its standard output.
class LineServer {
 public:
  // Both pipes carry O_CLOEXEC, so the started program does not keep the parent's ends. If it held
  // a copy of its own input's write end, closing `in_` would never show it an end of file.
  LineServer(const std::string& program, std::vector<std::string> args, const EnvPairs& env) {
    int to_child[2], from_child[2];
    if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0) std::abort();
    SpawnRequest request;
    request.program = program;
    request.args = std::move(args);
    request.env = env;
    request.stdin_fd = to_child[0];
    request.stdout_fd = from_child[1];
    auto pid = morvik::plataforma::spawn_process(request);
    // The child's ends have to be closed on this side. With a write end of the output pipe still
    // open here, a child that died would leave `read` blocked instead of returning 0.
    close(to_child[0]);
    close(from_child[1]);
    if (!pid) {
      fmt::print(stderr, "bench_coordenacao: cannot start {}: {}\n", program, pid.error().texto);
      std::exit(1);
    }
    pid_ = *pid;
    in_ = to_child[1];
    out_ = from_child[0];
  }
  // Closing the child's input is what tells it to finish, as `cat` does at end of file. It has to
  // come before the wait, which would otherwise be waiting on a child that is itself waiting for
  // input.
  ~LineServer() {
    close(in_);
    close(out_);
    morvik::plataforma::wait_for_exit(pid_);
  }

  // Sends one line and reads one line back.
  void round_trip(const std::string& line) {
    // `write` on a pipe may take only part of the data, so the loop goes on from `done`. The
    // caller's line must carry its own newline: without one, `cat` echoes text in which the loop
    // below never finds an end.
    for (std::size_t done = 0; done < line.size();) {
      const ssize_t n = write(in_, line.data() + done, line.size() - done);
      if (n <= 0) std::abort();
      done += static_cast<std::size_t>(n);
    }
    // The buffer is searched before reading, because one `read` can bring less or more than a
    // line. With "ab\ncd" pending, "ab\n" is dropped and "cd" stays for the next trip.
    while (true) {
      const auto newline = pending_.find('\n');
      if (newline != std::string::npos) {
        pending_.erase(0, newline + 1);
        return;
      }
      char buffer[65536];
      const ssize_t n = read(out_, buffer, sizeof buffer);
      if (n <= 0) std::abort();
      pending_.append(buffer, static_cast<std::size_t>(n));
    }
  }

 private:
  pid_t pid_ = 0;
  int in_ = -1;
  int out_ = -1;
  std::string pending_;
};

// Twenty untimed trips come first, so start-up work in the child stays out of the mean. `rounds`
// is the divisor and must be above zero.
double per_round_trip(LineServer& server, const std::string& line, int rounds) {
  for (int i = 0; i < 20; ++i) server.round_trip(line);
  const auto start = Clock::now();
  for (int i = 0; i < rounds; ++i) server.round_trip(line);
  return seconds_since(start) / rounds;
}

// Runs follow one another, each waited for before the next starts, so the mean covers starting,
// running and reaping one process. A non-zero exit ends the benchmark, since the time of a failed
// run would mean nothing.
double per_process(const std::string& program, const std::vector<std::string>& args, const EnvPairs& env, int runs) {
  const auto start = Clock::now();
  for (int i = 0; i < runs; ++i) {
    SpawnRequest request;
    request.program = program;
    request.args = args;
    request.env = env;
    auto pid = morvik::plataforma::spawn_process(request);
    if (!pid || morvik::plataforma::wait_for_exit(*pid) != 0) {
      fmt::print(stderr, "bench_coordenacao: {} failed\n", program);
      std::exit(1);
    }
  }
  return seconds_since(start) / runs;
}

}  // namespace

int main() {
  const std::string morvik = std::string(MORVIK_BINARY_DIR) + "/morvik";
  const fs::path project = fs::temp_directory_path() / fmt::format("morvik-bench-coordenacao-{}", getpid());
  using namespace morvik::coordenacao;
  // The board is written only under a project folder that exists.
  fs::create_directories(project);
  // The 7 here is the number given to `gravar_linha_da_tarefa` and put in MORVIK_MISSAO; the three
  // must agree. Likewise the 3 in MORVIK_TAREFA is one of the ids 1 to 8 written below.
  Quadro board{7, 0, {{"db", "banco", 1}}, {}, {}};
  for (std::uint32_t id = 1; id <= 8; ++id) {
    board.tarefas.push_back({id, fmt::format("Tarefa {}", id), "trabalhando", 0, std::nullopt});
    if (auto line = gravar_linha_da_tarefa(project, 7, id, fmt::format("fazendo a parte {}", id)); !line) {
      fmt::print(stderr, "bench_coordenacao: the task's line was not written: {}\n", line.error().texto);
      return 1;
    }
  }
  if (auto written = gravar_quadro(project, board); !written) {
    fmt::print(stderr, "bench_coordenacao: the board was not written: {}\n", written.error().texto);
    return 1;
  }
  const EnvPairs env = {{"MORVIK_PROJETO", project.string()}, {"MORVIK_MISSAO", "7"}, {"MORVIK_TAREFA", "3"}};

  constexpr int kRounds = 2000;
  constexpr int kRuns = 200;
  const std::string call = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"quadro_ler"}})"
                           "\n";
  const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})"
                           "\n";
  double mcp_call = 0, mcp_ping = 0, echoed = 0;
  {
    // The block ends both children before the process timings start, so neither is still running
    // beside them.
    LineServer mcp(morvik, {"--zd-mcp"}, env);
    LineServer cat("/bin/cat", {}, {});
    // `cat` is sent the same `call` bytes as the tool call, so the request costs the same on both
    // sides.
    echoed = per_round_trip(cat, call, kRounds);
    mcp_ping = per_round_trip(mcp, ping, kRounds);
    mcp_call = per_round_trip(mcp, call, kRounds);
  }
  const double true_process = per_process("/bin/true", {}, {}, kRuns);
  const double quadro_process = per_process(morvik, {"--zd-cli", "quadro"}, env, kRuns);
  // The folder goes only after the last timed process, because the `quadro` runs above are still
  // pointed at it by MORVIK_PROJETO.
  fs::remove_all(project);

  // The means are in seconds and are scaled only for printing: 0.00005 s shows as 50.0 us. The
  // ratios use the unscaled values.
  fmt::print("MCP quadro_ler round trip {:.1f} us, ping {:.1f} us, cat echo {:.1f} us, /bin/true process {:.1f} us\n",
             mcp_call * 1e6, mcp_ping * 1e6, echoed * 1e6, true_process * 1e6);
  fmt::print("ratio: MCP quadro_ler round trip / cat echo = {:.2f}\n", mcp_call / echoed);
  fmt::print("ratio: MCP quadro_ler round trip / /bin/true process = {:.3f}\n", mcp_call / true_process);
  fmt::print("morvik --zd-cli quadro process {:.1f} us\n", quadro_process * 1e6);
  fmt::print("ratio: morvik --zd-cli quadro process / /bin/true process = {:.2f}\n", quadro_process / true_process);
  return 0;
}
