// The display's real clipboard under a virtual display, owned by xclip with
// one target at a time, or by a helper offering several at once, as a file
// manager, a browser or a screenshot tool would own it.
#include "desktop/janela/gtk/area_de_transferencia.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/env.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/virtual_display.hpp"

namespace morvik::janela {
namespace {

namespace clipboard = anexos::clipboard;

// A 2 x 1 bitmap, 24 bits, bottom-up: a red pixel, then a blue one.
std::string two_pixel_bmp() {
  std::string bmp = "BM";
  const auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bmp.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  const auto u16 = [&](std::uint16_t v) {
    bmp.push_back(static_cast<char>(v & 0xff));
    bmp.push_back(static_cast<char>(v >> 8));
  };
  u32(14 + 40 + 8), u32(0), u32(14 + 40);
  u32(40), u32(2), u32(1), u16(1), u16(24), u32(0), u32(8), u32(2835), u32(2835), u32(0), u32(0);
  bmp += std::string("\x00\x00\xff\xff\x00\x00\x00\x00", 8);  // stored blue, green, red; padded to 4
  return bmp;
}

// What was read, in words a failed comparison can show.
std::string describe(const anexos::ClipboardContent& content) {
  if (const auto* files = std::get_if<clipboard::Files>(&content)) {
    std::string text = "files:";
    for (const auto& path : files->paths) text += " " + path.string();
    return text;
  }
  if (const auto* image = std::get_if<clipboard::Image>(&content)) return "image: " + image->png;
  return "nothing";
}

// GTK opens one display per process, so the suite shares one.
struct Clipboard : ::testing::Test {
  static inline morvik::test::VirtualDisplay* display = nullptr;
  static inline morvik::test::EnvGuard* env = nullptr;
  morvik::test::TempDir dir;
  int owner = -1;  // the helper owning several targets, while it runs

  static void SetUpTestSuite() {
    display = new morvik::test::VirtualDisplay;
    env = new morvik::test::EnvGuard;
    env->set("DISPLAY", display->name());
  }
  static void TearDownTestSuite() {
    delete env;
    delete display;
  }
  void SetUp() override { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }
  void TearDown() override { morvik::test::end_process(owner); }
  // Forgets what GTK read of the last owner once it hears of the new one, as
  // the application's own loop would have let it by the next paste.
  static void hear_of_new_owner() {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  }
  // xclip takes the clipboard with the one target and serves it in the
  // background until another owner comes.
  void own(const std::string& target, const std::string& bytes) {
    morvik::test::write_file(dir / "conteudo", bytes);
    const auto run =
        morvik::test::run_process({"/bin/sh", "-c", "xclip -selection clipboard -t \"$1\" -i \"$2\" >/dev/null 2>&1",
                                   "sh", target, (dir / "conteudo").string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // xclip returns before the server has seen it take the clipboard.
    ASSERT_TRUE(morvik::test::wait_until([&] {
      return morvik::test::run_process({"/usr/bin/xclip", "-o", "-selection", "clipboard", "-t", target}).out == bytes;
    }));
    hear_of_new_owner();
  }
  // The helper takes the clipboard with every target at once.
  void own_several(const std::vector<std::pair<std::string, std::string>>& offers) {
    morvik::test::end_process(owner);
    std::vector<std::string> argv{morvik::test::built_program("morvik-fake-dono-da-area")};
    for (std::size_t i = 0; i < offers.size(); ++i) {
      const auto file = dir / ("alvo-" + std::to_string(i));
      morvik::test::write_file(file, offers[i].second);
      argv.push_back(offers[i].first);
      argv.push_back(file.string());
    }
    std::string ready;
    owner = morvik::test::spawn_reading_line(argv, {}, ready);
    ASSERT_EQ(ready, "pronto");
    hear_of_new_owner();
  }
};

TEST_F(Clipboard, AnEmptyClipboardIsNothing) {
  EXPECT_TRUE(std::holds_alternative<clipboard::Nothing>(read_gtk_clipboard()));
}

TEST_F(Clipboard, CopiedFilesAreLocalPathsInTheirOrder) {
  struct Case {
    const char* target;
    const char* list;
    std::vector<std::filesystem::path> paths;
  };
  const Case cases[] = {
      {"text/uri-list",
       "# um comentário\r\nfile:///tmp/a%20b.txt\r\nhttps://exemplo.com/x\r\nfile:///tmp/c.png\r\n",
       {"/tmp/a b.txt", "/tmp/c.png"}},
      {"x-special/gnome-copied-files", "copy\nfile:///home/u/relat%C3%B3rio.pdf", {"/home/u/relatório.pdf"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    own(c.target, c.list);
    const auto content = read_gtk_clipboard();
    const auto* files = std::get_if<clipboard::Files>(&content);
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->paths, c.paths);
  }
}

TEST_F(Clipboard, TextOrALinkOnlyListIsNothingToAttach) {
  for (const auto& [target, bytes] : {std::pair{"UTF8_STRING", "só texto"}, std::pair{"text/plain", "texto"},
                                      std::pair{"text/uri-list", "https://exemplo.com/\r\n"}}) {
    SCOPED_TRACE(target);
    own(target, bytes);
    EXPECT_TRUE(std::holds_alternative<clipboard::Nothing>(read_gtk_clipboard()));
  }
}

TEST_F(Clipboard, APngComesAsItIsAndAnotherPictureBecomesAPngOfItsPixels) {
  const std::string png = [] {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 3, 2);
    gdk_pixbuf_fill(pixbuf, 0x20a0f0ff);
    gchar* buffer = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr);
    std::string bytes(buffer, size);
    g_free(buffer);
    g_object_unref(pixbuf);
    return bytes;
  }();
  own("image/png", png);
  auto content = read_gtk_clipboard();
  ASSERT_TRUE(std::holds_alternative<clipboard::Image>(content));
  EXPECT_EQ(std::get<clipboard::Image>(content).png, png);

  own("image/bmp", two_pixel_bmp());
  content = read_gtk_clipboard();
  ASSERT_TRUE(std::holds_alternative<clipboard::Image>(content));
  const auto& converted = std::get<clipboard::Image>(content).png;
  ASSERT_TRUE(converted.starts_with("\x89PNG"));
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  ASSERT_TRUE(
      gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(converted.data()), converted.size(), nullptr));
  ASSERT_TRUE(gdk_pixbuf_loader_close(loader, nullptr));
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
  ASSERT_EQ(gdk_pixbuf_get_width(pixbuf), 2);
  ASSERT_EQ(gdk_pixbuf_get_height(pixbuf), 1);
  const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  const int step = gdk_pixbuf_get_n_channels(pixbuf);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(pixels), 3), std::string("\xff\x00\x00", 3));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(pixels + step), 3), std::string("\x00\x00\xff", 3));
  g_object_unref(loader);
}

// What a copy in a file manager, a browser or an editor leaves: the files win
// over their text, text over a picture, and markup is not text.
TEST_F(Clipboard, SeveralTargetsAtOnceGiveFilesFirstThenTextThenAPicture) {
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> offers;
    std::string expected;
  };
  const Case cases[] = {
      {"a file list beside its text",
       {{"UTF8_STRING", "/tmp/a b.txt"}, {"text/uri-list", "file:///tmp/a%20b.txt\r\n"}},
       "files: /tmp/a b.txt"},
      {"the GNOME form beside plain text",
       {{"x-special/gnome-copied-files", "cut\nfile:///tmp/c.png\nfile:///tmp/d.txt"},
        {"text/plain", "/tmp/c.png\n/tmp/d.txt"}},
       "files: /tmp/c.png /tmp/d.txt"},
      {"words beside a picture of them", {{"image/png", png}, {"UTF8_STRING", "olá"}}, "nothing"},
      {"a browser's picture beside its markup",
       {{"text/html", "<img src=a.png>"}, {"image/png", png}},
       "image: " + png},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    own_several(c.offers);
    EXPECT_EQ(describe(read_gtk_clipboard()), c.expected);
  }
}

}  // namespace
}  // namespace morvik::janela
