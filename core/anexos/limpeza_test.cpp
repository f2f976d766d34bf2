// The clean-up at opening over a real attachments tree, at a moment moved
// ahead of the files' real times.
#include "core/anexos/limpeza.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/base/log.hpp"
#include "tests/support/git_repo.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::anexos {
namespace {

namespace fs = std::filesystem;
using morvik::test::TempDir;
using morvik::test::write_file;
using std::chrono::hours;
using std::chrono::seconds;
using std::chrono::system_clock;

constexpr auto kDay = hours(24);

// The latest real time any file of the test was written or changed: the
// clean-up's `now` is set relative to it.
system_clock::time_point latest_change(const fs::path& file) {
  struct stat info {};
  EXPECT_EQ(::lstat(file.c_str(), &info), 0) << file;
  const auto at = [](const timespec& t) {
    return system_clock::time_point(
        std::chrono::duration_cast<system_clock::duration>(seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec)));
  };
  return std::max(at(info.st_mtim), at(info.st_ctim));
}

struct LogCapture {
  std::vector<std::string> lines;
  LogCapture() {
    log::set_sink([this](log::Level, std::string_view target, std::string_view message) {
      lines.push_back(std::string(target) + " " + std::string(message));
    });
  }
  ~LogCapture() { log::set_sink(nullptr); }
};

struct AttachmentCleanUp : ::testing::Test {
  TempDir project;
  fs::path root = project / ".morvik/anexos";
  LogCapture log;

  fs::path add(const std::string& relative, std::string_view content = "x") {
    write_file(root / relative, content);
    return root / relative;
  }
};

TEST_F(AttachmentCleanUp, RemovesRootFilesAfterThirtyDaysAndDraftsAfterOneKeepingFoldersAndHiddenFiles) {
  const auto file = add("20261101-101010-velho.png");
  add(".gitignore", "*\n");
  add("rascunho/20261101-101010-rascunho.txt");
  add("rascunho/sub/dentro.txt");
  add("12/pedido/pedido.png");
  add("12/3/tarefa.png");
  fs::create_symlink("/nao/existe", root / "ligacao-quebrada");
  const auto t = latest_change(root / "ligacao-quebrada");

  // At 29 days nothing of the root goes, but the draft, older than a day, does.
  clean_project_attachments(project.path(), t + 29 * kDay);
  EXPECT_TRUE(fs::exists(file));
  EXPECT_FALSE(fs::exists(root / "rascunho/20261101-101010-rascunho.txt"));
  EXPECT_TRUE(fs::exists(root / "rascunho/sub/dentro.txt"));

  EXPECT_EQ(purge_old_attachments(project.path(), t + 31 * kDay, 30), 2u);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(fs::is_symlink(root / "ligacao-quebrada"));
  for (const char* kept : {".gitignore", "rascunho/sub/dentro.txt", "12/pedido/pedido.png", "12/3/tarefa.png"}) {
    EXPECT_TRUE(fs::exists(root / kept)) << kept;
  }
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(AttachmentCleanUp, AgesRunFromTheLaterOfTheWriteAndTheStatusChange) {
  // A copy keeps its source's old write time; it was still attached just now.
  const auto old_source = add("20261216-101010-relatorio.pdf");
  fs::last_write_time(old_source, fs::file_time_type::clock::now() - 40 * kDay);
  const auto draft = add("rascunho/antigo.txt");
  fs::last_write_time(draft, fs::file_time_type::clock::now() - 40 * kDay);
  const auto t = latest_change(draft);

  clean_project_attachments(project.path(), t + hours(1));
  EXPECT_TRUE(fs::exists(old_source));
  EXPECT_TRUE(fs::exists(draft));
  // Exactly one day is kept, a moment more is not.
  clean_project_attachments(project.path(), latest_change(draft) + kDay);
  EXPECT_TRUE(fs::exists(draft));
  clean_project_attachments(project.path(), latest_change(draft) + kDay + seconds(1));
  EXPECT_FALSE(fs::exists(draft));
}

TEST_F(AttachmentCleanUp, ALinkedTreeIsNeverCleanedAndAMissingOneSaysNothing) {
  clean_project_attachments(project.path(), system_clock::now() + 400 * kDay);
  EXPECT_TRUE(log.lines.empty());

  TempDir elsewhere;
  write_file(elsewhere / "anexos/fora.png", "x");
  write_file(elsewhere / "anexos/rascunho/fora.txt", "x");
  fs::create_directories(project / ".morvik");
  fs::create_symlink(elsewhere / "anexos", root);
  clean_project_attachments(project.path(), system_clock::now() + 400 * kDay);
  EXPECT_EQ(purge_old_attachments(project.path(), system_clock::now() + 400 * kDay, 30), 0u);
  EXPECT_TRUE(fs::exists(elsewhere / "anexos/fora.png"));
  EXPECT_TRUE(fs::exists(elsewhere / "anexos/rascunho/fora.txt"));
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], "app_lib::anexos limpeza de anexos ignorada: .morvik/anexos é link simbólico em " +
                              project.path().string());
}

TEST_F(AttachmentCleanUp, ADraftsFolderAClonedRepositoryHoldsAsALinkIsNeverCleaned) {
  // git keeps a committed link on clone, whatever it points at.
  const morvik::test::GitEnvironment git_env;
  TempDir home;
  const auto kept = home / "documento-antigo.txt";
  write_file(kept, "meu");
  const morvik::test::GitRepo origin;
  fs::create_directories(origin / ".morvik/anexos");
  fs::create_symlink(home.path(), origin / ".morvik/anexos/rascunho");
  origin.commit({{"README.md", "x\n"}}, "com um link");
  const morvik::test::GitRepo clone(origin, "clonado");
  ASSERT_TRUE(fs::is_symlink(clone / ".morvik/anexos/rascunho"));

  // Two days on the link is kept by the purge and the file beyond it is old
  // enough for a draft.
  clean_project_attachments(clone.path(), latest_change(kept) + 2 * kDay);
  EXPECT_EQ(morvik::test::read_file(kept), "meu");
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0],
            "app_lib::anexos limpeza do rascunho de anexos ignorada: .morvik/anexos/rascunho é link "
            "simbólico em " +
                clone.path().string());
}

}  // namespace
}  // namespace morvik::anexos
