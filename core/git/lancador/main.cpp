// Started by git in the place of a driver of the user's own configuration
// that is plain words (a program and its arguments), which git would hand to
// sh: it starts those words itself. It runs under a name Morvik made for the
// driver, and the words come from Morvik's own environment variable for that
// name (core/git/lancador.hpp): neither the repository nor git's arguments
// choose what it starts.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

int refuse(const char* name, const char* why) {
  std::fprintf(stderr, "morvik-lancador: %s: %s\n", name, why);
  return 127;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 1 || argv[0] == nullptr) return refuse("?", "no name");
  const std::string_view called(argv[0]);
  const std::string_view name = called.substr(called.rfind('/') + 1);
  if (name.empty() || name.find_first_not_of("0123456789") != std::string_view::npos) {
    return refuse(argv[0], "not a name Morvik made");
  }
  const std::string variable = "MORVIK_PALAVRAS_" + std::string(name);
  const char* given = std::getenv(variable.c_str());
  if (given == nullptr) return refuse(argv[0], "no words for this name");
  // "<the name as git starts it>\n<the program's file>\n<word>\n<word>..."
  std::vector<std::string> lines;
  for (std::string_view rest(given);;) {
    const auto end = rest.find('\n');
    lines.emplace_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  if (lines.size() < 3 || lines[0] != called) return refuse(argv[0], "the words are not for this name");
  std::vector<char*> words;
  for (std::size_t i = 2; i < lines.size(); ++i) words.push_back(lines[i].data());
  // As sh -c '<words> "$@"' would pass them: what git adds comes after.
  for (int i = 1; i < argc; ++i) words.push_back(argv[i]);
  words.push_back(nullptr);
  execv(lines[1].c_str(), words.data());
  const int failed = errno;
  std::fprintf(stderr, "morvik-lancador: %s: %s\n", lines[1].c_str(), std::strerror(failed));
  return failed == ENOENT ? 127 : 126;
}
