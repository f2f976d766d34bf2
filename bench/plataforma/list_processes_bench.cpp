// The process snapshot against the least any /proc snapshot costs: listing
// /proc and reading each process's stat file. The ratio is what the names,
// command lines and start-time texts add on top.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "core/plataforma/processos.hpp"

namespace {

std::size_t bare_proc_walk() {
  std::size_t bytes = 0;
  DIR* dir = opendir("/proc");
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    const int fd = open((std::string("/proc/") + entry->d_name + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    close(fd);
    if (n > 0) bytes += static_cast<std::size_t>(n);
  }
  closedir(dir);
  return bytes;
}

void BM_BareProcWalk(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(bare_proc_walk());
}
BENCHMARK(BM_BareProcWalk)->Unit(benchmark::kMillisecond);

void BM_ListProcesses(benchmark::State& state) {
  std::size_t count = 0;
  for (auto _ : state) {
    auto all = morvik::plataforma::list_processes();
    count = all ? all->size() : 0;
    benchmark::DoNotOptimize(all);
  }
  state.counters["processes"] = static_cast<double>(count);
}
BENCHMARK(BM_ListProcesses)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
