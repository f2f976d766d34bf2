/*
 * Builds real git repositories in temp folders and puts a fake git on PATH when a test wants to
 * record or break calls. GitRepo's commands go through try_git, and the path to the real git is
 * looked up once and then kept, so a fake placed on PATH later does not affect them. FakeGitLog
 * and GitFault talk to the fake through environment variables and files in their own temp folder.
 * The log comes back as NUL-ended fields, which calls() parses into records.
 */
#include "tests/support/git_repo.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace morvik::test {
namespace {

std::string find_on_path(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  while (true) {
    const auto colon = rest.find(':');
    const std::string dir(rest.substr(0, colon));
    // An empty PATH entry means the current folder, so "/bin::/usr/bin" tries /bin/git, ./git and
    // /usr/bin/git. An unset PATH is read as one empty entry.
    const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + std::string(name);
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  throw std::runtime_error("git is not on PATH");
}

}  // namespace

const std::string& real_git() {
  static const std::string git = find_on_path("git");
  return git;
}

GitEnvironment::GitEnvironment() {
  env_.set("GIT_CONFIG_GLOBAL", "/dev/null");
  env_.set("GIT_CONFIG_NOSYSTEM", "1");
  env_.set("GIT_AUTHOR_NAME", "Morvik Test");
  env_.set("GIT_AUTHOR_EMAIL", "test@morvik.local");
  env_.set("GIT_COMMITTER_NAME", "Morvik Test");
  env_.set("GIT_COMMITTER_EMAIL", "test@morvik.local");
  // These variables override the repository git would find from its folder, so one inherited from
  // the caller would defeat the -C that try_git passes.
  env_.unset("GIT_DIR");
  env_.unset("GIT_WORK_TREE");
  env_.unset("GIT_INDEX_FILE");
}

GitRepo::GitRepo() : path_(dir_.path() / "repo") {
  std::filesystem::create_directories(path_);
  git({"init", "-q", "-b", "main"});
}

// Calls run_process directly because try_git passes -C with path_, a folder that does not exist
// until the clone has made it.
GitRepo::GitRepo(const GitRepo& origin, std::string_view clone_name) : path_(dir_.path() / clone_name) {
  const auto result = run_process({real_git(), "clone", "-q", origin.path().string(), path_.string()});
  if (result.exit_code != 0) ADD_FAILURE() << "git clone failed: " << result.err;
}

RunResult GitRepo::try_git(const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {real_git(), "-C", path_.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_process(argv);
}

std::string GitRepo::git(const std::vector<std::string>& args) const {
  auto result = try_git(args);
  if (result.exit_code != 0) {
    std::string line;
    for (const auto& arg : args) line += arg + " ";
    // ADD_FAILURE records the failure without throwing or returning, so the caller goes on with
    // whatever output git gave, possibly none.
    ADD_FAILURE() << "git " << line << "failed: " << result.err;
  }
  return result.out;
}

void GitRepo::write(std::string_view relative, std::string_view content) const {
  write_file(path_ / relative, content);
}

std::string GitRepo::commit(const std::vector<std::pair<std::string, std::string>>& files,
                            std::string_view message) const {
  for (const auto& [name, content] : files) write(name, content);
  git({"add", "-A"});
  // --allow-empty lets a commit with no files, or with unchanged content, succeed and still get
  // its own id.
  git({"commit", "-q", "--allow-empty", "-m", std::string(message)});
  return head();
}

std::string GitRepo::head() const {
  std::string id = git({"rev-parse", "HEAD"});
  while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
  return id;
}

// Asks git where the hooks live because a worktree shares those of its main repository. A failed
// ASSERT_EQ returns from here, leaving no hook, and the caller carries on.
void hook_next_merge_commit(const std::filesystem::path& folder, std::string_view body) {
  auto hooks = run_process({real_git(), "-C", folder.string(), "rev-parse", "--git-path", "hooks"});
  ASSERT_EQ(hooks.exit_code, 0) << hooks.err;
  while (!hooks.out.empty() && hooks.out.back() == '\n') hooks.out.pop_back();
  // Git may answer relative to the folder given with -C: ".git/hooks" becomes folder/.git/hooks,
  // while an absolute answer is used as it is.
  const std::filesystem::path dir = std::filesystem::path(hooks.out).is_absolute() ? std::filesystem::path(hooks.out)
                                                                                   : folder / hooks.out;
  const auto hook = dir / "pre-merge-commit";
  // The script deletes itself before `body` runs, so it is gone even if `body` kills git or starts
  // another merge. The status of the last command in `body` becomes the hook's, and a non-zero one
  // makes git stop the merge.
  write_file(hook, "#!/bin/sh\nrm -f \"$0\"\n" + std::string(body) + "\n");
  std::filesystem::permissions(hook, std::filesystem::perms::owner_all);
}

namespace {

void put_fake_git_first(EnvGuard& env) {
  // real_git() has to run before PATH changes: its first call fixes the cached path, which would
  // otherwise be the fake.
  env.set("MORVIK_REAL_GIT", real_git());
  const char* path = std::getenv("PATH");
  // The colon is added only when PATH was set, since a trailing one would add the current folder
  // to the search.
  env.set("PATH", std::string(MORVIK_SOURCE_DIR) + "/tests/fakes" + (path ? std::string(":") + path : ""));
}

}  // namespace

FakeGitLog::FakeGitLog() {
  put_fake_git_first(env_);
  env_.set("MORVIK_FAKE_GIT_LOG", (dir_ / "calls").string());
  // Creates the empty log, so calls() has a file to read even when no git has run.
  clear();
}

GitFault::GitFault(const std::string& step) {
  put_fake_git_first(env_);
  env_.set("MORVIK_FAKE_GIT_STEP", step);
}

GitFault& GitFault::before(std::string_view body) {
  write_script(dir_ / "antes", body);
  env_.set("MORVIK_FAKE_GIT_BEFORE", (dir_ / "antes").string());
  return *this;
}

GitFault& GitFault::die() {
  env_.set("MORVIK_FAKE_GIT_DIE", "1");
  return *this;
}

GitFault& GitFault::once() {
  // Names the marker file that fired() looks for; its path reaches the fake only through this
  // call.
  env_.set("MORVIK_FAKE_GIT_ONCE", (dir_ / "disparou").string());
  return *this;
}

bool GitFault::fired() const { return std::filesystem::exists(dir_ / "disparou"); }

void FakeGitLog::clear() const { write_file(dir_ / "calls", ""); }

namespace {

// Before a call the runner reads which programs the repository names, when
// what that reads changed; the log leaves those reads out.
bool lists_the_repositorys_programs(const std::vector<std::string>& args) {
  const auto ends_with = [&](const std::vector<std::string>& tail) {
    // The size test comes first, as args.end() - tail.size() would otherwise point before the
    // start. Only the end is compared, so options ahead of the subcommand do not matter.
    return args.size() >= tail.size() && std::equal(tail.begin(), tail.end(), args.end() - tail.size());
  };
  if (ends_with({"rev-parse", "--show-toplevel", "--absolute-git-dir", "--git-common-dir"})) return true;
  if (ends_with({"ls-files", "--stage", "-z", "--full-name", "--", ":(top)"})) return true;
  if (ends_with({"config", "--includes", "--show-scope", "--show-origin", "-z", "--list"})) return true;
  return args.size() >= 5 && ends_with({"-z", "--list"}) && args[args.size() - 5] == "config" &&
         args[args.size() - 4] == "-f";
}

}  // namespace

// A record is the optional-locks value, an argument count, then that many arguments, each ended by
// NUL. The fields "-", "2", "status", "-z" give optional_locks "-" and args {"status", "-z"}.
std::vector<FakeGitCall> FakeGitLog::calls() const {
  const std::string log = read_file(dir_ / "calls");
  std::size_t at = 0;
  auto field = [&] {
    const auto end = log.find('\0', at);
    // A field without its NUL means the record was cut short, so this throws rather than return a
    // partial call.
    if (end == std::string::npos) throw std::runtime_error("cut fake git record");
    std::string value = log.substr(at, end - at);
    at = end + 1;
    return value;
  };
  std::vector<FakeGitCall> calls;
  while (at < log.size()) {
    FakeGitCall call;
    call.optional_locks = field();
    const int count = std::stoi(field());
    for (int i = 0; i < count; ++i) call.args.push_back(field());
    if (!lists_the_repositorys_programs(call.args)) calls.push_back(std::move(call));
  }
  return calls;
}

}  // namespace morvik::test
