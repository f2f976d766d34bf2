// The status summary of a large repository through Morvik's git runner,
// which finds the repository's programs and holds them back before each
// call, against the same git commands run bare, in the same run, rounds
// alternating. Target: a ratio of the medians of at most 1.1, and the same
// with one filter of the repository's held. Morvik's side runs in the
// kernel's barrier, as every call the user has not allowed does: the run
// fails where the barrier is not in force.
//
// Usage: bench_git_resumo [files [rounds]]
#include <fmt/format.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/git/barreira.hpp"
#include "core/git/processo.hpp"
#include "core/git/resumo.hpp"
#include "core/git/runner.hpp"

namespace fs = std::filesystem;
using morvik::git::run_captured;

namespace {

void git(const fs::path& folder, std::vector<std::string> args, const std::string& input = {}) {
  args.insert(args.begin(), {"git", "-C", folder.string()});
  if (input.empty()) {
    const auto done = run_captured(args);
    if (!done || done->status != 0) throw std::runtime_error("git failed: " + (done ? done->err : done.error().texto));
    return;
  }
  // fast-import reads its stream from a file given as standard input.
  const fs::path stream = folder.parent_path() / "fluxo";
  std::ofstream(stream, std::ios::binary) << input;
  std::string line = "git -C '" + folder.string() + "'";
  for (std::size_t i = 3; i < args.size(); ++i) line += " '" + args[i] + "'";
  if (std::system((line + " < '" + stream.string() + "' > /dev/null").c_str()) != 0) {
    throw std::runtime_error("git fast-import failed");
  }
  fs::remove(stream);
}

// One commit of `files` files spread over folders of a thousand, all of one
// content, checked out, with the index written after the files.
void generate(const fs::path& repo, std::size_t files) {
  git(repo.parent_path(), {"init", "-q", "-b", "main", repo.string()});
  std::string stream =
      "blob\nmark :1\ndata 6\nlinha\n\ncommit refs/heads/main\nmark :2\n"
      "committer Bench <bench@example.com> 0 +0000\ndata 6\ninicio\n";
  for (std::size_t i = 0; i < files; ++i) stream += fmt::format("M 100644 :1 d{:03}/f{:06}.txt\n", i / 1000, i);
  stream += "\n";
  git(repo, {"fast-import", "--quiet"}, stream);
  git(repo, {"reset", "-q", "--hard", "main"});
  git(repo, {"status", "--porcelain"});
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What git_status_summary asks git, as a bare caller would ask it, with
// `settings` ("-c", "k=v", …) before the command: a held filter is emptied
// for the bare caller too, so both sides run the same git and the ratio is
// the hold's own cost.
double bare_summary(const fs::path& repo, const std::vector<std::string>& settings) {
  const morvik::git::EnvOverrides env = {{"GIT_OPTIONAL_LOCKS", "0"}};
  const auto start = std::chrono::steady_clock::now();
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"rev-parse", "--abbrev-ref", "HEAD"},
                                             {"rev-parse", "--show-prefix"},
                                             {"status", "--porcelain"},
                                             {"rev-parse", "--abbrev-ref", "--symbolic-full-name", "@{u}"}}) {
    std::vector<std::string> argv = {"git", "-C", repo.string()};
    argv.insert(argv.end(), settings.begin(), settings.end());
    argv.insert(argv.end(), args.begin(), args.end());
    if (!run_captured(argv, env)) throw std::runtime_error("git did not start");
  }
  return seconds_since(start);
}

double morvik_summary(const fs::path& repo) {
  const auto start = std::chrono::steady_clock::now();
  const auto summary = morvik::git::git_status_summary(repo);
  if (!summary) throw std::runtime_error(summary.error().texto);
  return seconds_since(start);
}

double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

void measure(const char* name, const fs::path& repo, int rounds, const std::vector<std::string>& bare_settings) {
  const auto start = std::chrono::steady_clock::now();
  morvik_summary(repo);
  const double first = seconds_since(start);
  bare_summary(repo, bare_settings);
  std::vector<double> bare, ours;
  for (int round = 0; round < rounds; ++round) {
    if (round % 2 == 0) {
      bare.push_back(bare_summary(repo, bare_settings));
      ours.push_back(morvik_summary(repo));
    } else {
      ours.push_back(morvik_summary(repo));
      bare.push_back(bare_summary(repo, bare_settings));
    }
  }
  const double ratio = median(ours) / median(bare);
  fmt::print(
      "{}: Morvik {:.1f} ms, bare git {:.1f} ms (medians of {}), ratio {:.2f} (target 1.1); first call {:.1f} ms\n",
      name, median(ours) * 1e3, median(bare) * 1e3, rounds, ratio, first * 1e3);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t files = argc > 1 ? std::stoul(argv[1]) : 300'000;
  const int rounds = argc > 2 ? std::stoi(argv[2]) : 10;
  std::string place = (fs::temp_directory_path() / "morvik-bench-git-XXXXXX").string();
  if (mkdtemp(place.data()) == nullptr) return 1;
  const fs::path root = place;
  const fs::path repo = root / "repo";
  try {
    generate(repo, files);
    fmt::print("{} files, load {}\n", files, [] {
      std::ifstream load("/proc/loadavg");
      std::string first;
      load >> first;
      return first;
    }());
    if (const auto absent = morvik::git::barreira_ausente()) throw std::runtime_error("no barrier: " + *absent);
    if (!morvik::git::git_command(repo, {"status"}).barreira) throw std::runtime_error("the status runs unconfined");
    measure("status summary", repo, rounds, {});
    git(repo, {"config", "filter.marca.clean", "cat"});
    std::ofstream(repo / ".git/info/attributes") << "*.txt filter=marca\n";
    measure("status summary, one filter held", repo, rounds,
            {"-c", "filter.marca.clean=", "-c", "filter.marca.smudge=", "-c", "filter.marca.process=", "-c",
             "filter.marca.required=false"});
  } catch (const std::exception& failure) {
    fmt::print(stderr, "{}\n", failure.what());
    fs::remove_all(root);
    return 1;
  }
  fs::remove_all(root);
  return 0;
}
