// Copies into a real attachment folder: limits, names, attributes, refusals.
#include "core/anexos/copia.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <thread>
#include <vector>

#include "core/anexos/nomes.hpp"
#include "tests/support/language.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::anexos {
namespace {

namespace fs = std::filesystem;
using morvik::test::read_file;
using morvik::test::TempDir;
using morvik::test::write_file;

// One instant shared by all tests, so copies of the same name always compete for the same
// timestamp.
const auto kNow = std::chrono::system_clock::now();
// The stamp has the form 20261215-101010: 8 digits, a dash and 6 digits make 15 characters.
const std::string kStamp = attachment_name_candidate("", kNow, 1).substr(0, 15);

// The folder beneath the project `project`, as the commands hand it over.
PastaDeAnexos at(const TempDir& project, const fs::path& folder) {
  auto checked = check_attachment_folder(project.path(), folder);
  EXPECT_TRUE(checked) << checked.error().texto;
  return std::move(*checked);
}

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// The same 10-byte file is tried at its exact size and one byte below, so an off-by-one in the
// limit check fails one of the two.
TEST(AttachmentCopy, CopiesUpToTheLimitAndRefusesOneByteMoreBeforeCopying) {
  // The guard fixes the message language, false for Portuguese and true for English, because the
  // error texts are compared word for word.
  const morvik::test::LanguageGuard pt(false);
  TempDir dir;
  write_file(dir / "dez.txt", "0123456789");
  const auto folder = dir / "projeto/.morvik/anexos";

  const auto copied = copy_into_attachments(dir / "dez.txt", at(dir, folder), kNow, 10);
  ASSERT_TRUE(copied) << copied.error().texto;
  EXPECT_EQ(copied->nome, kStamp + "-dez.txt");
  EXPECT_EQ(copied->caminho, folder / copied->nome);
  EXPECT_EQ(copied->bytes, 10u);
  EXPECT_FALSE(copied->imagem);
  EXPECT_EQ(read_file(copied->caminho), "0123456789");

  EXPECT_EQ(copy_into_attachments(dir / "dez.txt", at(dir, dir / "outra"), kNow, 9).error().texto,
            "arquivo maior que 1 MB");
  // The folder was not there before, so its absence shows that the size was refused before any
  // folder was made.
  EXPECT_FALSE(fs::exists(dir / "outra"));
  // The message names the limit rounded up to whole mebibytes, not the file's size.
  {
    const int fd = ::open((dir / "grande.png").c_str(), O_WRONLY | O_CREAT, 0644);
    // Sets the size to 50 MiB plus one byte (52,428,800 + 1) without writing that much data.
    ASSERT_EQ(::ftruncate(fd, 52'428'801), 0);
    ::close(fd);
  }
  EXPECT_EQ(copy_into_attachments(dir / "grande.png", at(dir, folder), kNow, 52'428'800).error().texto,
            "arquivo maior que 50 MB");
  // Still only the first copy: neither refusal left a file.
  EXPECT_EQ(names_in(folder).size(), 1u);
}

TEST(AttachmentCopy, NamesAreCleanedAndACollisionTakesTheNextCounter) {
  TempDir dir;
  const auto folder = dir / "anexos";
  struct Case {
    const char* source;
    std::vector<std::string> names;  // after copying it once, then again in the same second
  };
  // The counter goes before the last extension, so a.tar.gz style names get "-2" between .tar and
  // .gz. The leading dot of .env starts no extension, so there the counter goes at the end. A run
  // of replaced characters becomes one dash, as the two bytes of "ó" show.
  const Case cases[] = {
      {"foto.png", {"-foto.png", "-foto-2.png", "-foto-3.png"}},
      {"LEIAME", {"-LEIAME", "-LEIAME-2"}},
      {".env", {"-.env", "-.env-2"}},
      {"Foto da tela (1).png", {"-Foto-da-tela-1-.png", "-Foto-da-tela-1--2.png"}},
      {"relatório final.pdf", {"-relat-rio-final.pdf", "-relat-rio-final-2.pdf"}},
      {"a--b.tar.gz", {"-a-b.tar.gz", "-a-b.tar-2.gz"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    write_file(dir / c.source, "x");
    // Each pass copies the same source again while the earlier copies remain, so the position in
    // the list is the counter that must be reached.
    for (const auto& expected : c.names) {
      const auto copied = copy_into_attachments(dir / c.source, at(dir, folder), kNow, 100);
      ASSERT_TRUE(copied) << copied.error().texto;
      EXPECT_EQ(copied->nome, kStamp + expected);
    }
  }
}

// Eight threads want the same first name. Losing the race between look and creation must lead to
// the next counter, not to an error or a shared file, so exactly eight names must remain.
TEST(AttachmentCopy, ThreadsCopyingOneNameAtOnceEachKeepTheirOwnFile) {
  TempDir dir;
  write_file(dir / "foto.png", "png");
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back(
        [&] { EXPECT_TRUE(copy_into_attachments(dir / "foto.png", at(dir, dir / "anexos"), kNow, 100)); });
  }
  // Joined before counting, so the folder is listed only after every copy has ended.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(names_in(dir / "anexos").size(), 8u);
}

TEST(AttachmentCopy, KeepsModeAndLastWriteTimeAndMakesTheCopyDeletable) {
  TempDir dir;
  write_file(dir / "so-leitura.sh", "#!/bin/sh\n");
  ::chmod((dir / "so-leitura.sh").c_str(), 0555);
  // The first entry is the access time, the second the last-write time. The 123 nanoseconds catch
  // a copy that keeps whole seconds only.
  const struct timespec old[2] = {{1'600'000'000, 0}, {1'600'000'000, 123}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "so-leitura.sh").c_str(), old, 0), 0);

  const auto copied = copy_into_attachments(dir / "so-leitura.sh", at(dir, dir / "anexos"), kNow, 100);
  ASSERT_TRUE(copied) << copied.error().texto;
  struct stat info {};
  ASSERT_EQ(::stat(copied->caminho.c_str(), &info), 0);
  // The source's 0555 with owner write (0200) added gives 0755.
  EXPECT_EQ(info.st_mode & 07777, 0755u);
  EXPECT_EQ(info.st_mtim.tv_sec, 1'600'000'000);
  EXPECT_EQ(info.st_mtim.tv_nsec, 123);
}

// Each row must fail with its exact text, which also shows which step refused it: the source
// check, the folder's text check or the making of the folder.
TEST(AttachmentCopy, RefusesWhatIsNoPlainFileAndLeavesNothingBehind) {
  const morvik::test::LanguageGuard en(true);
  TempDir dir;
  // Nothing ever writes to this FIFO, so a copy that waited on it would hang the test instead of
  // failing it.
  ASSERT_EQ(::mkfifo((dir / "fila").c_str(), 0644), 0);
  fs::create_directories(dir / "pasta");
  // A good source for the rows where the folder is at fault, so nothing else can explain their
  // error.
  write_file(dir / "bom.txt", "x");
  const auto folder = dir / "anexos";
  struct Case {
    const char* name;
    fs::path source;
    fs::path folder;
    std::string error;
  };
  // The C1 row holds U+009B, a one-character form of ESC [. In UTF-8 it takes two bytes, neither
  // of them below 0x20, so a check for low control bytes alone would miss it.
  const Case cases[] = {
      {"missing file", dir / "sumido.txt", folder,
       "could not read " + (dir / "sumido.txt").string() + ": No such file or directory"},
      {"a FIFO would block the copy", dir / "fila", folder,
       "could not read " + (dir / "fila").string() + ": not a regular file"},
      {"a folder", dir / "pasta", folder, "could not read " + (dir / "pasta").string() + ": not a regular file"},
      {"a control character in the copy's path", dir / "bom.txt", dir / "proj\x1b[201~" / "anexos",
       "invalid file name: " + (dir / "proj\x1b[201~" / "anexos").string()},
      {"a C1 control in the copy's path", dir / "bom.txt", dir / "proj\u009b201~" / "anexos",
       "invalid file name: " + (dir / "proj\u009b201~" / "anexos").string()},
      {"a line break in the copy's path", dir / "bom.txt", dir / "proj\nx" / "anexos",
       "invalid file name: " + (dir / "proj\nx" / "anexos").string()},
      {"a folder under a file", dir / "bom.txt", dir / "bom.txt" / "anexos",
       "could not create " + (dir / "bom.txt" / "anexos").string() + ": " + (dir / "bom.txt").string() +
           " is not a folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto copied = copy_into_attachments(c.source, at(dir, c.folder), kNow, 100);
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error().texto, c.error);
  }
  // None of the refused sources got as far as making the shared folder.
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_FALSE(fs::exists(dir / "proj\x1b[201~"));
  EXPECT_FALSE(fs::exists(dir / "proj\u009b201~"));
}

TEST(AttachmentCopy, SavesBytesUnderTheirNameWithinTheLimit) {
  const morvik::test::LanguageGuard pt(false);
  TempDir dir;
  const std::string png = "\x89PNG\r\n\x1a\nimagem";
  // The limit equals the data's 14 bytes, so this also covers the exact fit for saved bytes.
  const auto saved = save_bytes_as_attachment(png, "print.png", at(dir, dir / "rascunho"), kNow, png.size());
  ASSERT_TRUE(saved) << saved.error().texto;
  EXPECT_EQ(saved->nome, kStamp + "-print.png");
  EXPECT_EQ(saved->bytes, png.size());
  EXPECT_TRUE(saved->imagem);
  EXPECT_EQ(read_file(saved->caminho), png);
  EXPECT_EQ(save_bytes_as_attachment(png, "print.png", at(dir, dir / "rascunho"), kNow, 3).error().texto,
            "arquivo maior que 1 MB");
  // The refused second save added no file beside the first.
  EXPECT_EQ(names_in(dir / "rascunho").size(), 1u);
}

TEST(AttachmentNames, ImagesAndReferenceQuoting) {
  for (const char* image : {"a.png", "a.JPG", "b.jpeg", "c.Gif", "d.webp", "e.tiff", "f.HEIC"}) {
    EXPECT_TRUE(is_image_name(image)) << image;
  }
  // Only the last extension counts, so a.png.txt is no image, and a bare "png" without a dot has
  // none.
  for (const char* other : {"png", "a.pdf", "a.png.txt", "a.bmp", "a."}) EXPECT_FALSE(is_image_name(other)) << other;

  EXPECT_EQ(quote_attachment_paths({}), "");
  // Every path is followed by one space, so an empty path gives just that space, while an empty
  // list gives nothing.
  EXPECT_EQ(quote_attachment_paths({""}), " ");
  EXPECT_EQ(quote_attachment_paths({"/p/.morvik/anexos/20261215-101010-a_b.c@d+e=f:g-h.png"}),
            "/p/.morvik/anexos/20261215-101010-a_b.c@d+e=f:g-h.png ");
  // Spaces, parentheses and non-ASCII letters bring quotes; the backslashes and the colon of the
  // last path do not.
  EXPECT_EQ(quote_attachment_paths({"/meus projetos/a.png", "/p/(1).txt", "/p/ação.txt", "C:\\x\\y.txt"}),
            "\"/meus projetos/a.png\" \"/p/(1).txt\" \"/p/ação.txt\" C:\\x\\y.txt ");
}

}  // namespace
}  // namespace morvik::anexos
