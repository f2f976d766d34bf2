#pragma once
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/git/retencao.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::test {

// The user's answer for a project, kept where the hold finds answers, as
// the application's store keeps them; an empty one takes it back.
inline void answer_programs(const std::filesystem::path& project, git::ProgramasPermitidos allowed) {
  struct Given {
    std::mutex mutex;
    std::map<std::filesystem::path, git::ProgramasPermitidos> by_project;
  };
  static Given given;
  {
    std::lock_guard lock(given.mutex);
    if (allowed) given.by_project[project] = std::move(allowed);
    else given.by_project.erase(project);
  }
  git::buscar_respostas_em([] {
    std::lock_guard lock(given.mutex);
    return std::vector<std::pair<std::filesystem::path, git::ProgramasPermitidos>>(given.by_project.begin(),
                                                                                   given.by_project.end());
  });
}

// A test whose repository runs hooks of its own stands for a user who
// allowed them.
inline void allow_repository_programs(const std::filesystem::path& repository) {
  answer_programs(repository, [](const std::vector<std::string>&) { return true; });
}

// Shell programs that leave "ran-<name>" behind in a folder of their own
// when something starts them.
class MarkingPrograms {
 public:
  std::string make(const std::string& name, std::string_view then = "") const {
    const auto script = dir_.path() / ("programa-" + name);
    write_file(script,
               "#!/bin/sh\ntouch '" + (dir_.path() / ("ran-" + name)).string() + "'\n" + std::string(then) + "\n");
    ::chmod(script.c_str(), 0755);
    return script.string();
  }

  std::vector<std::string> ran() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      const auto name = entry.path().filename().string();
      if (name.starts_with("ran-")) names.push_back(name.substr(4));
    }
    std::ranges::sort(names);
    return names;
  }

  void forget() const {
    for (const auto& name : ran()) std::filesystem::remove(dir_.path() / ("ran-" + name));
  }

  const std::filesystem::path& folder() const { return dir_.path(); }

 private:
  TempDir dir_;
};

}  // namespace morvik::test
