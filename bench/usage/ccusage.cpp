/*
 * Finds an installed ccusage binary, runs it in a child process and turns its JSON report into
 * token counts by day. The child writes its report to a file, which the parent reads only after a
 * clean exit, so there is no pipe to drain while it runs.
 */
#include "bench/usage/ccusage.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/base/json.hpp"

namespace morvik::bench {

namespace fs = std::filesystem;

std::optional<fs::path> ccusage_program() {
  const fs::path packages = fs::path(MORVIK_SOURCE_DIR) / "tests/ccusage/node_modules/@ccusage";
  std::error_code error;
  // Given `error`, a missing folder makes an empty loop instead of throwing, so the search ends in
  // nullopt.
  for (const auto& entry : fs::directory_iterator(packages, error)) {
    const fs::path program = entry.path() / "bin/ccusage";
    if (entry.path().filename().string().starts_with("ccusage-linux-") && access(program.c_str(), X_OK) == 0) {
      return program;
    }
  }
  return std::nullopt;
}

namespace {

std::optional<std::map<std::string, usage::TokensUso>> days_of(const std::string& text) {
  const auto report = json::parse(text);
  if (!report || !report->contains("daily") || !(*report)["daily"].is_array()) return std::nullopt;
  std::map<std::string, usage::TokensUso> days;
  for (const auto& day : (*report)["daily"]) {
    // Entries sharing a date add up: 100 and then 50 input tokens give 150. A missing count adds
    // 0.
    usage::TokensUso& t = days[day.value("date", "")];
    t.entrada += day.value("inputTokens", std::int64_t{0});
    t.saida += day.value("outputTokens", std::int64_t{0});
    t.cache_lido += day.value("cacheReadTokens", std::int64_t{0});
    t.cache_escrito += day.value("cacheCreationTokens", std::int64_t{0});
  }
  return days;
}

}  // namespace

std::optional<CcusageRun> run_ccusage(const fs::path& program, const fs::path& claude_config, const std::string& zone,
                                      const fs::path& output) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    // O_TRUNC clears the report of an earlier run. The descriptor made by dup2 does not inherit
    // O_CLOEXEC, so only standard output survives execv.
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0 || dup2(out, STDOUT_FILENO) < 0) _exit(126);
    setenv("CLAUDE_CONFIG_DIR", claude_config.c_str(), 1);
    std::vector<std::string> args{program.string(), "claude", "daily", "--json", "--offline", "-z", zone};
    std::vector<char*> argv;
    // These pointers refer to the strings in `args`, which must not change or go away before
    // execv.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bench_usage: ccusage failed (status %d)\n", status);
    return std::nullopt;
  }
  CcusageRun run;
  // Taken before the report is read, so parsing is not counted, while process start-up is.
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peak_kib = usage.ru_maxrss;
  std::ifstream in(output, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  auto days = days_of(text.str());
  if (!days) {
    std::fprintf(stderr, "bench_usage: ccusage's report has no days: %.200s\n", text.str().c_str());
    return std::nullopt;
  }
  run.days = std::move(*days);
  return run;
}

}  // namespace morvik::bench
