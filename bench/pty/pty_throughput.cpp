// Terminal throughput and memory.
//
// 1. A child `cat`s 256 MiB of text; we compare the bytes per second that
//    reach the manager's Output callback with the same `cat` read straight
//    from a bare pseudo-terminal in this run. Target: a ratio of at least 0.9.
// 2. The resident memory that 20 panes with full scrollback add.
//
// Usage: bench_pty [MiB]
#include <fmt/format.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "core/pty/manager.hpp"
#include "core/plataforma/spawn.hpp"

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

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Bytes per second of `cat file` read from a bare pseudo-terminal with a
// plain blocking read loop: nothing but the terminal itself.
double bare_pty_rate(const fs::path& file) {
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
  const double rate = static_cast<double>(total) / seconds_since(start);
  close(master);
  morvik::plataforma::wait_for_exit(*child);
  return rate;
}

struct Counter {
  std::mutex mutex;
  std::condition_variable exited;
  std::size_t bytes = 0;
  int exits = 0;
};

// Bytes per second of the same `cat` through a manager's Output callback.
double manager_rate(const fs::path& file) {
  auto counter = std::make_shared<Counter>();
  PtyManager manager(
      [counter](PtyEvent event) {
        std::lock_guard lock(counter->mutex);
        if (auto* out = std::get_if<PtyOutput>(&event)) {
          counter->bytes += out->text.size();
        } else {
          ++counter->exits;
          counter->exited.notify_all();
        }
      },
      kCapacity);
  PtySpawnRequest request;
  request.cwd = "/";
  request.command = PtyCommand{"cat", {file.string()}};
  request.cols = 80;
  request.rows = 24;
  const auto start = std::chrono::steady_clock::now();
  if (auto spawned = manager.spawn_terminal("bench", request); !spawned) {
    throw std::runtime_error(spawned.error().message());
  }
  std::unique_lock lock(counter->mutex);
  counter->exited.wait(lock, [&] { return counter->exits > 0; });
  return static_cast<double>(counter->bytes) / seconds_since(start);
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
      PtySpawnRequest request;
      request.cwd = "/";
      request.command = PtyCommand{"sh", {"-c", fmt::format("head -c {} '{}'; exec sleep 600", 2 * kCapacity, file.string())}};
      request.cols = 80;
      request.rows = 24;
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

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
  const fs::path file = fs::temp_directory_path() / fmt::format("morvik-bench-pty-{}.txt", getpid());
  write_text_file(file, mib << 20);
  try {
    // Warm the page cache, then alternate so neither side gains from order.
    (void)bare_pty_rate(file);
    double bare = 0, managed = 0;
    for (int round = 0; round < 3; ++round) {
      bare = std::max(bare, bare_pty_rate(file));
      managed = std::max(managed, manager_rate(file));
    }
    fmt::print("throughput: bare pty {:.0f} MiB/s, manager Output {:.0f} MiB/s, ratio {:.2f} (target >= 0.9)\n",
               bare / (1 << 20), managed / (1 << 20), managed / bare);
    panes_memory(file);
  } catch (const std::exception& e) {
    fmt::print(stderr, "bench_pty: {}\n", e.what());
    fs::remove(file);
    return 1;
  }
  fs::remove(file);
  return 0;
}
