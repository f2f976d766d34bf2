// The screenshots folder from the user's folder settings, and the pick of the
// screenshot just taken, over real folders and write times.
#include "core/anexos/prints.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <vector>

#include "tests/support/env.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::anexos {
namespace {

namespace fs = std::filesystem;
using morvik::test::TempDir;
using morvik::test::write_file;
using std::chrono::seconds;
using std::chrono::system_clock;

// Whole seconds, because set_written stores no fraction. With a `now` ending in .7, a file set 600
// s back would be stored as 600.7 s old and miss the limit it is meant to hit.
const auto kNowWhole = system_clock::from_time_t(system_clock::to_time_t(system_clock::now()));

// UTIME_OMIT leaves the access time as it is. A failing ASSERT returns from this helper only, so
// the calling test goes on.
void set_written(const fs::path& file, system_clock::time_point at) {
  const timespec times[2] = {{0, UTIME_OMIT}, {system_clock::to_time_t(at), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
}

TEST(ScreenshotsFolder, FollowsThePicturesFolderOfTheUserSettings) {
  TempDir dir;
  const auto home = dir / "casa";
  morvik::test::EnvGuard env;
  // A value inherited from the environment would lead the lookup away from `home`/.config, where
  // the cases write their file.
  env.unset("XDG_CONFIG_HOME");
  struct Case {
    const char* user_dirs;  // nullptr: no file
    fs::path expected;
  };
  // In the last three rows the key is found but its value is unusable (relative, "$HOMEX", no
  // closing quote), so the default must come back. The third row covers indentation and escaped
  // quotes.
  const Case cases[] = {
      {nullptr, home / "Pictures/Screenshots"},
      {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Imagens\"\n", home / "Imagens/Screenshots"},
      {"# comentário\n  XDG_PICTURES_DIR=\"/dados/minhas \\\"fotos\\\"\"\n", "/dados/minhas \"fotos\"/Screenshots"},
      {"XDG_PICTURES_DIR=\"relativo/fotos\"\n", home / "Pictures/Screenshots"},
      {"XDG_PICTURES_DIR=\"$HOMEX/fotos\"\n", home / "Pictures/Screenshots"},
      {"XDG_PICTURES_DIR=\"$HOME/sem fim\n", home / "Pictures/Screenshots"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user_dirs ? c.user_dirs : "(no file)");
    // Clears the previous row's file; removing one that does not exist is no error, which the
    // first row relies on.
    fs::remove(home / ".config/user-dirs.dirs");
    if (c.user_dirs) write_file(home / ".config/user-dirs.dirs", c.user_dirs);
    EXPECT_EQ(screenshots_folder(home), c.expected);
  }
  // The settings file lives in the configuration folder when one is set.
  write_file(dir / "config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Fotos\"\n");
  // `home`/.config still holds the last row's unclosed value, which would give "Pictures", so
  // getting "Fotos" proves the other folder was read.
  env.set("XDG_CONFIG_HOME", (dir / "config").string());
  EXPECT_EQ(screenshots_folder(home), home / "Fotos/Screenshots");
}

TEST(NewestRecentScreenshot, TakesTheNewestPictureOfTheLastTenMinutes) {
  TempDir dir;
  const auto folder = dir / "Screenshots";
  struct File {
    const char* name;
    int seconds_ago;
  };
  // "tela.PNG" at 30 s must win although several files are newer: those fail on their extension,
  // the leading dot or a time 5 s after `now`. "antigo.png" misses the limit by one second.
  const File files[] = {
      {"antigo.png", 601}, {"animado.gif", 1},   {".oculto.png", 1}, {"futuro.png", -5},
      {"notas.txt", 1},    {"limite.jpeg", 600}, {"tela.PNG", 30},   {"foto.heic", 200},
  };
  for (const auto& f : files) {
    write_file(folder / f.name, "x");
    set_written(folder / f.name, kNowWhole - seconds(f.seconds_ago));
  }
  // A folder named like a picture and a picture inside a subfolder, both written at `now`, would
  // win if folders counted or were entered.
  fs::create_directories(folder / "pasta.png");
  set_written(folder / "pasta.png", kNowWhole);
  fs::create_directories(folder / "sub");
  write_file(folder / "sub/dentro.png", "x");
  set_written(folder / "sub/dentro.png", kNowWhole);
  EXPECT_EQ(newest_recent_screenshot(folder, kNowWhole), folder / "tela.PNG");

  // A link to a picture counts as the picture; at exactly 600 s it still counts.
  fs::remove(folder / "tela.PNG");
  // With this one gone too, "limite.jpeg" at exactly 600 s is the only candidate left.
  fs::remove(folder / "foto.heic");
  EXPECT_EQ(newest_recent_screenshot(folder, kNowWhole), folder / "limite.jpeg");
  write_file(dir / "fora.jpg", "x");
  // The link's target is given a time 10 s back, which beats 600 s; the link's own time is not set
  // and must not matter.
  set_written(dir / "fora.jpg", kNowWhole - seconds(10));
  fs::create_symlink(dir / "fora.jpg", folder / "ligado.jpg");
  EXPECT_EQ(newest_recent_screenshot(folder, kNowWhole), folder / "ligado.jpg");

  EXPECT_EQ(newest_recent_screenshot(dir / "nenhuma", kNowWhole), std::nullopt);
  // An hour later the same files are all past the limit, so a readable folder can also give
  // nothing.
  EXPECT_EQ(newest_recent_screenshot(folder, kNowWhole + seconds(3600)), std::nullopt);
}

TEST(NewestRecentScreenshot, OnATieTheOneListedFirstWins) {
  TempDir dir;
  for (const char* name : {"a.png", "b.png", "c.jpg"}) {
    write_file(dir / name, "x");
    set_written(dir / name, kNowWhole - seconds(5));
  }
  // Listing order is up to the file system, so the expected winner is asked from a fresh iterator
  // over the unchanged folder instead of being assumed to be "a.png".
  const auto first = fs::directory_iterator(dir.path())->path();
  EXPECT_EQ(newest_recent_screenshot(dir.path(), kNowWhole), first);
}

}  // namespace
}  // namespace morvik::anexos
