// Terminal throughput and memory.
//
// 1. A child `cat`s 16 MiB of text; we compare the bytes per second that
//    reach the manager's Output callback with the same `cat` read straight
//    from a bare pseudo-terminal in this run. Target: a ratio of at least 0.9.
//    Beside it, the CPU this process spends per MiB on either side and how
//    many Outputs a MiB takes, which the machine's load disturbs less.
// 2. The resident memory that 20 panes with full scrollback add.
//
// Usage: bench_pty [MiB [rounds]]
#include <fmt/format.h>
#include <pty.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/plataforma/spawn.hpp"
#include "core/pty/manager.hpp"

using namespace morvik::pty;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kCapacity = 262144;

// Lines of printable text with some multi-byte characters, as agents print.
void write_text_file(const fs::path& file, std::size_t bytes) {
  std::ofstream out(file, std::ios::binary);
  const std::string line = "  build step ok: compilando módulo → núcleo, 12 arquivos, tempo 0.42 s ........\n";
  std::string block;
  while (block.size() < (1 << 20)) block += line;
  for (std::size_t written = 0; written < bytes; written += block.size()) {
    out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), bytes - written)));
  }
}

// CPU time of this process (every thread, user and system), in seconds.
double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Run {
  double rate = 0;         // bytes per second
  double cpu_per_mib = 0;  // seconds of this process's CPU
  double outputs_per_mib = 0;
};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// `cat file` read from a bare pseudo-terminal with a plain blocking read
// loop: nothing but the terminal itself.
Run bare_pty_read(const fs::path& file) {
  int master = -1, slave = -1;
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 80;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
  morvik::plataforma::SpawnRequest cat;
  cat.program = "/bin/cat";
  cat.args = {file.string()};
  cat.stdin_fd = cat.stdout_fd = cat.stderr_fd = slave;
  cat.new_session = true;
  cat.controlling_terminal = true;
  const auto start = std::chrono::steady_clock::now();
  const double cpu_start = cpu_seconds();
  auto child = morvik::plataforma::spawn_process(cat);
  close(slave);
  if (!child) throw std::runtime_error(child.error().texto);
  char buffer[8192];
  std::size_t total = 0;
  while (true) {
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    total += static_cast<std::size_t>(n);
  }
  const double mib = static_cast<double>(total) / (1 << 20);
  const Run run{static_cast<double>(total) / seconds_since(start), (cpu_seconds() - cpu_start) / mib, 0};
  close(master);
  morvik::plataforma::wait_for_exit(*child);
  return run;
}

// The bare read, on a thread started for it as the manager starts one for
// each terminal. Where the scheduler places the reader, next to `cat` and
// to the kernel's worker that moves the bytes between them, changes the
// rate by a third from one run to the next; the main thread, left where an
// earlier round placed it, would not be placed as the manager's reader is.
Run bare_pty_run(const fs::path& file) {
  Run run;
  std::exception_ptr failed;
  std::thread reader([&] {
    try {
      run = bare_pty_read(file);
    } catch (...) {
      failed = std::current_exception();
    }
  });
  reader.join();
  if (failed) std::rethrow_exception(failed);
  return run;
}

struct Counter {
  std::mutex mutex;
  std::condition_variable exited;
  std::size_t bytes = 0;
  std::size_t outputs = 0;
  int exits = 0;
};

// A terminal of `command` with this process's search path. Without one the
// spawn asks the user's login shell for it, as a pane does: the first spawn
// waits for the shell's profile (seconds with a version manager), and a later
// one runs it again in the background once the answer is 5 s old, beside the
// very output being measured. That is the spawn's cost, not the output
// path's, and the bare side names its program outright.
PtySpawnRequest bench_request(PtyCommand command) {
  PtySpawnRequest request;
  request.cwd = "/";
  request.command = std::move(command);
  if (const char* path = std::getenv("PATH")) request.env = {{"PATH", path}};
  request.cols = 80;
  request.rows = 24;
  return request;
}

// The same `cat` through a manager's Output callback.
Run manager_run(const fs::path& file) {
  auto counter = std::make_shared<Counter>();
  PtyManager manager(
      [counter](PtyEvent event) {
        std::lock_guard lock(counter->mutex);
        if (auto* out = std::get_if<PtyOutput>(&event)) {
          counter->bytes += out->text.size();
          ++counter->outputs;
        } else {
          ++counter->exits;
          counter->exited.notify_all();
        }
      },
      kCapacity);
  const PtySpawnRequest request = bench_request(PtyCommand{"cat", {file.string()}});
  const auto start = std::chrono::steady_clock::now();
  const double cpu_start = cpu_seconds();
  if (auto spawned = manager.spawn_terminal("bench", request); !spawned) {
    throw std::runtime_error(spawned.error().message());
  }
  std::unique_lock lock(counter->mutex);
  counter->exited.wait(lock, [&] { return counter->exits > 0; });
  const double mib = static_cast<double>(counter->bytes) / (1 << 20);
  return {static_cast<double>(counter->bytes) / seconds_since(start), (cpu_seconds() - cpu_start) / mib,
          static_cast<double>(counter->outputs) / mib};
}

long resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      long kib = 0;
      status >> kib;
      return kib;
    }
    status.ignore(1 << 16, '\n');
  }
  return 0;
}

void panes_memory(const fs::path& file) {
  constexpr int kPanes = 20;
  auto counter = std::make_shared<Counter>();
  const long before = resident_kib();
  {
    PtyManager manager(
        [counter](PtyEvent event) {
          std::lock_guard lock(counter->mutex);
          if (auto* out = std::get_if<PtyOutput>(&event)) counter->bytes += out->text.size();
          counter->exited.notify_all();
        },
        kCapacity);
    for (int i = 0; i < kPanes; ++i) {
      const PtySpawnRequest request = bench_request(
          PtyCommand{"sh", {"-c", fmt::format("head -c {} '{}'; exec sleep 600", 2 * kCapacity, file.string())}});
      if (auto spawned = manager.spawn_terminal("pane" + std::to_string(i), request); !spawned) {
        throw std::runtime_error(spawned.error().message());
      }
    }
    {
      std::unique_lock lock(counter->mutex);
      counter->exited.wait(lock, [&] { return counter->bytes >= kPanes * 2 * kCapacity; });
    }
    const long after = resident_kib();
    fmt::print("memory: {} panes with full scrollback add {} KiB resident ({} KiB per pane, ring {} KiB)\n", kPanes,
               after - before, (after - before) / kPanes, kCapacity / 1024);
  }
}

// The value below which `share` of the values lie.
double quantile(std::vector<double> values, double share) {
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5)];
}

double median(std::vector<double> values) { return quantile(std::move(values), 0.5); }

}  // namespace

int main(int argc, char** argv) {
  // Many short rounds rather than a few long ones: a round's rate swings
  // with where its threads were placed, and only a median over many
  // placements stays put from one run to the next.
  const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 16;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 81;
  const fs::path file = fs::temp_directory_path() / fmt::format("morvik-bench-pty-{}.txt", getpid());
  write_text_file(file, mib << 20);
  try {
    // Warm the page cache. Each round measures both sides back to back, in
    // turns, and the figure is the median round, so a spell of load from
    // elsewhere on the machine falls on both sides of one round.
    (void)bare_pty_run(file);
    std::vector<double> bare, managed, ratios, bare_cpu, managed_cpu, outputs;
    for (int round = 0; round < rounds; ++round) {
      Run plain, run;
      if (round % 2 == 0) {
        plain = bare_pty_run(file);
        run = manager_run(file);
      } else {
        run = manager_run(file);
        plain = bare_pty_run(file);
      }
      bare.push_back(plain.rate);
      managed.push_back(run.rate);
      ratios.push_back(run.rate / plain.rate);
      bare_cpu.push_back(plain.cpu_per_mib);
      managed_cpu.push_back(run.cpu_per_mib);
      outputs.push_back(run.outputs_per_mib);
    }
    fmt::print(
        "throughput: bare pty {:.0f} MiB/s, manager Output {:.0f} MiB/s, ratio {:.2f} (target >= 0.9; medians of {} "
        "rounds of {} MiB; the middle half of the rounds' ratios {:.2f} to {:.2f})\n",
        median(bare) / (1 << 20), median(managed) / (1 << 20), median(ratios), rounds, mib, quantile(ratios, 0.25),
        quantile(ratios, 0.75));
    fmt::print("reader cpu: bare pty {:.2f} ms/MiB, manager {:.2f} ms/MiB in {:.0f} Outputs per MiB\n",
               median(bare_cpu) * 1e3, median(managed_cpu) * 1e3, median(outputs));
    panes_memory(file);
  } catch (const std::exception& e) {
    fmt::print(stderr, "bench_pty: {}\n", e.what());
    fs::remove(file);
    return 1;
  }
  fs::remove(file);
  return 0;
}
