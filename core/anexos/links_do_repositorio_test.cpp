// What a cloned repository commits under ".morvik" (links to the user's home,
// a link to a device, a FIFO) against every operation Morvik makes there: the
// home beside the clone stays byte-identical and the operation ends with a
// text naming the link, or with a clear error.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "core/anexos/copia.hpp"
#include "core/anexos/limpeza.hpp"
#include "core/anexos/nomes.hpp"
#include "core/anexos/pastas.hpp"
#include "core/base/log.hpp"
#include "core/navegador/arquivos.hpp"
#include "core/workspace/projeto_json.hpp"
#include "core/workspace/projeto_json_update.hpp"
#include "tests/support/git_repo.hpp"
#include "tests/support/language.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/tree_snapshot.hpp"

namespace morvik::anexos {
namespace {

namespace fs = std::filesystem;
using morvik::test::write_file;
using std::chrono::hours;
using std::chrono::system_clock;

const auto kCopyTime = system_clock::now();
constexpr const char* kPane = "p1";
const std::string kCopyName = attachment_name_candidate("tela.png", kCopyTime, 1);

struct MessageLog {
  std::vector<std::string> lines;
  MessageLog() {
    log::set_sink([this](log::Level, std::string_view, std::string_view message) { lines.emplace_back(message); });
  }
  ~MessageLog() { log::set_sink(nullptr); }
  std::string all() const {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
  }
};

// One link case: how the origin commits it (or the clone gets it) and, per
// operation, the text its outcome must hold; empty means it succeeds.
struct LinkCase {
  const char* name;
  std::function<void(const fs::path& at, const fs::path& home)> make;
  bool in_clone_only = false;        // git cannot commit a FIFO
  const char* link;                  // the name the texts must give, relative to the clone
  std::vector<const char*> refused;  // the operations the link stops
};

struct Operation {
  const char* name;
  // The outcome's text: an error, the log of an operation that never fails,
  // or empty when it succeeded.
  std::function<std::string(const fs::path& project, const fs::path& source)> run;
};

std::string error_of(const Resultado<void>& done) { return done ? std::string() : done.error().texto; }

template <typename T>
std::string error_of(const Resultado<T>& done) {
  return done ? std::string() : done.error().texto;
}

const Operation kOperations[] = {
    {"projeto.json load", [](auto& p, auto&) { return error_of(workspace::load_project_json(p)); }},
    {"projeto.json save",
     [](auto& p, auto&) {
       return error_of(workspace::save_project_browser(p, {.ligado = true, .manterLogin = true}));
     }},
    {"browser profile removal",
     [](auto& p, auto&) { return error_of(navegador::remove_agent_browser_files(p, p / "sessions", kPane)); }},
    {"browser profile creation",
     [](auto& p, auto&) {
       return error_of(navegador::create_browser_profile_dir(p, kPane, workspace::Servidor::playwright));
     }},
    {"attachment copy into a task folder",
     [](auto& p, auto& source) {
       auto folder = check_attachment_folder(p, attachments_subdir(p, destino::Tarefa{7, 2}));
       if (!folder) return folder.error().texto;
       auto copied = copy_into_attachments(source, *folder, kCopyTime, 1024);
       if (!copied) return copied.error().texto;
       // A name a repository took with a link moves the copy on.
       const bool taken = fs::is_symlink(folder->caminho / kCopyName);
       EXPECT_EQ(copied->nome, attachment_name_candidate("tela.png", kCopyTime, taken ? 2 : 1));
       return std::string();
     }},
    {"attachment copy under its own name",
     [](auto& p, auto& source) {
       auto folder = check_attachment_folder(p, attachments_subdir(p, destino::Tarefa{7, 2}));
       if (!folder) return folder.error().texto;
       auto copied = copy_attachment_as(source, *folder, kCopyName, 1024);
       if (!copied) return copied.error().texto;
       EXPECT_EQ(morvik::test::read_file(*copied), "png");
       EXPECT_FALSE(fs::is_symlink(*copied));
       return std::string();
     }},
    {"clearing old attachments",
     [](auto& p, auto&) {
       MessageLog log;
       clean_project_attachments(p, kCopyTime + 400 * 24 * hours(1));
       return log.all();
     }},
};

void link_to(const fs::path& target, const fs::path& at) {
  fs::create_directories(at.parent_path());
  fs::create_symlink(target, at);
}

TEST(CommittedLinks, NoOperationReachesPastALinkAndEachSaysWhichLinkStoppedIt) {
  const morvik::test::LanguageGuard english(true);
  const morvik::test::GitEnvironment git_env;
  const LinkCase cases[] = {
      {".morvik to a home-like folder",
       [](auto& at, auto& home) { link_to(home, at / ".morvik"); },
       false,
       ".morvik",
       {"projeto.json load", "projeto.json save", "browser profile removal", "browser profile creation",
        "attachment copy into a task folder", "attachment copy under its own name", "clearing old attachments"}},
      {".morvik/browser to home",
       [](auto& at, auto& home) { link_to(home, at / ".morvik/browser"); },
       false,
       ".morvik/browser",
       {"browser profile removal", "browser profile creation"}},
      {".morvik/anexos to home",
       [](auto& at, auto& home) { link_to(home, at / ".morvik/anexos"); },
       false,
       ".morvik/anexos",
       {"attachment copy into a task folder", "attachment copy under its own name", "clearing old attachments"}},
      {"a copy's name in a task folder to a home file",
       [](auto& at, auto& home) { link_to(home / "documentos/notas.txt", at / ".morvik/anexos/7/2" / kCopyName); },
       false,
       "",
       {}},
      {".morvik/projeto.json to /dev/zero",
       [](auto& at, auto&) { link_to("/dev/zero", at / ".morvik/projeto.json"); },
       false,
       ".morvik/projeto.json",
       {"projeto.json load", "projeto.json save"}},
      {".morvik/projeto.json as a FIFO",
       [](auto& at, auto&) {
         fs::create_directories(at / ".morvik");
         ASSERT_EQ(::mkfifo((at / ".morvik/projeto.json").c_str(), 0644), 0);
       },
       true,
       "",
       {"projeto.json load", "projeto.json save"}},
      {".morvik/projeto.json to a home file",
       [](auto& at, auto& home) { link_to(home / "projeto.json", at / ".morvik/projeto.json"); },
       false,
       ".morvik/projeto.json",
       {"projeto.json load", "projeto.json save"}},
  };
  for (const auto& c : cases) {
    morvik::test::TempDir home_dir;
    const auto home = home_dir.path();
    morvik::test::fill_home_like(home);
    // What a pane's profile removal would empty through each link.
    write_file(home / "p1-devtools/Default/Cookies", "meus cookies");
    write_file(home / "browser/p1-devtools/Default/Cookies", "meus cookies");
    morvik::test::TempDir sources;
    write_file(sources / "tela.png", "png");
    const auto before = morvik::test::tree_snapshot(home);

    const morvik::test::GitRepo origin;
    if (!c.in_clone_only) c.make(origin.path(), home);
    origin.commit({{"README.md", "x\n"}}, "what the repository commits");
    for (const auto& operation : kOperations) {
      SCOPED_TRACE(std::string(c.name) + " x " + operation.name);
      const morvik::test::GitRepo clone(origin, "clone");
      if (c.in_clone_only) c.make(clone.path(), home);
      const auto outcome = operation.run(clone.path(), sources / "tela.png");
      const bool refused = std::ranges::find(c.refused, std::string_view(operation.name)) != c.refused.end();
      if (!refused) {
        EXPECT_EQ(outcome, "");
      } else if (*c.link != '\0') {
        // The clean-up only logs, in Portuguese, and names the project.
        const bool logged = operation.name == std::string_view("clearing old attachments");
        EXPECT_NE(
            outcome.find(logged ? "link simbólico em " + clone.path().string() : (clone.path() / c.link).string()),
            std::string::npos)
            << outcome;
        EXPECT_NE(outcome.find(logged ? "link simbólico" : "symbolic link"), std::string::npos) << outcome;
      } else {
        EXPECT_NE(outcome.find((clone.path() / ".morvik/projeto.json").string() + " is not a regular file"),
                  std::string::npos)
            << outcome;
      }
      EXPECT_EQ(morvik::test::tree_snapshot(home), before);
      EXPECT_TRUE(fs::exists(clone / ".git"));
    }
  }
}

}  // namespace
}  // namespace morvik::anexos
