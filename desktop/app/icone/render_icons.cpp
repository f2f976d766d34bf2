// Build-time tool: renders the application's SVG icon into one PNG per size,
// laid out as an icon theme ("<out>/hicolor/<N>x<N>/apps/<name>.png").
// Usage: morvik_render_icons <icon.svg> <out folder> <name> <size>...
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s <icon.svg> <out folder> <name> <size>...\n", argv[0]);
    return 2;
  }
  const std::filesystem::path out(argv[2]);
  for (int i = 4; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    if (size <= 0) {
      std::fprintf(stderr, "not a size: %s\n", argv[i]);
      return 2;
    }
    GError* error = nullptr;
    GdkPixbuf* image = gdk_pixbuf_new_from_file_at_scale(argv[1], size, size, FALSE, &error);
    if (image == nullptr) {
      std::fprintf(stderr, "%s: %s\n", argv[1], error->message);
      return 1;
    }
    const auto folder = out / "hicolor" / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
    std::filesystem::create_directories(folder);
    const auto file = (folder / (std::string(argv[3]) + ".png")).string();
    const bool saved = gdk_pixbuf_save(image, file.c_str(), "png", &error, nullptr);
    g_object_unref(image);
    if (!saved) {
      std::fprintf(stderr, "%s: %s\n", file.c_str(), error->message);
      return 1;
    }
  }
  return 0;
}
