/*
 * Asks the clipboard's owner which targets it offers and turns the best of them into one value:
 * files, a picture or nothing. The target list is read once and handed to the helpers, so a
 * target's bytes are fetched only after it was seen on offer. GTK's waiting calls spin the main
 * loop until the owner answers, so other UI-thread handlers may run in the middle of a read.
 */
#include "desktop/janela/gtk/area_de_transferencia.hpp"

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace morvik::janela {
namespace {

namespace clipboard = anexos::clipboard;

// The most pixels a picture may have, as a bitmap's header could claim.
constexpr std::uint64_t kMaxPixels = 268'435'456;

struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};

bool offers(const GdkAtom* targets, gint count, const char* name) {
  // Interning gives one atom per name, so comparing atoms is enough.
  const GdkAtom wanted = gdk_atom_intern_static_string(name);
  for (gint i = 0; i < count; ++i) {
    if (targets[i] == wanted) return true;
  }
  return false;
}

std::string contents(GtkClipboard* board, const char* target) {
  GtkSelectionData* data = gtk_clipboard_wait_for_contents(board, gdk_atom_intern_static_string(target));
  if (data == nullptr) return {};
  const auto length = gtk_selection_data_get_length(data);
  std::string bytes;
  // GTK reports a failed transfer as a negative length, which ends up as an empty string like a
  // missing target. The explicit length keeps the zero bytes inside a picture.
  if (length > 0) bytes.assign(reinterpret_cast<const char*>(gtk_selection_data_get_data(data)), length);
  gtk_selection_data_free(data);
  return bytes;
}

// Local files among the lines; comments, the "copy"/"cut" line of the GNOME
// form and other schemes are passed over.
std::vector<std::filesystem::path> local_files(std::string_view list) {
  std::vector<std::filesystem::path> paths;
  while (!list.empty()) {
    const auto end = list.find('\n');
    auto line = list.substr(0, end);
    // The last line may lack a newline: npos + 1 would wrap to 0 and hand back the same text
    // forever.
    list = end == std::string_view::npos ? std::string_view{} : list.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!line.starts_with("file://")) continue;
    std::unique_ptr<gchar, GFreeDeleter> path(g_filename_from_uri(std::string(line).c_str(), nullptr, nullptr));
    if (path) paths.emplace_back(path.get());
  }
  return paths;
}

std::vector<std::filesystem::path> copied_files(GtkClipboard* board, const GdkAtom* targets, gint count) {
  for (const char* target : {"text/uri-list", "x-special/gnome-copied-files"}) {
    if (!offers(targets, count, target)) continue;
    auto paths = local_files(contents(board, target));
    // A list holding only web links yields no paths, so the next form still gets its turn.
    if (!paths.empty()) return paths;
  }
  return {};
}

anexos::ClipboardContent png_of_image(GtkClipboard* board) {
  GdkPixbuf* pixbuf = gtk_clipboard_wait_for_image(board);
  if (pixbuf == nullptr) return clipboard::Nothing{};
  anexos::ClipboardContent content = clipboard::Nothing{};
  // Widened before multiplying, as 65536 x 65536 would overflow an int. The limit equals 16384 x
  // 16384, and a picture over it comes back as Nothing.
  const auto pixels = static_cast<std::uint64_t>(gdk_pixbuf_get_width(pixbuf)) *
                      static_cast<std::uint64_t>(gdk_pixbuf_get_height(pixbuf));
  gchar* buffer = nullptr;
  gsize size = 0;
  if (pixels <= kMaxPixels && gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr)) {
    content = clipboard::Image{std::string(buffer, size)};
  }
  g_free(buffer);
  g_object_unref(pixbuf);
  return content;
}

}  // namespace

anexos::ClipboardContent read_gtk_clipboard() {
  GtkClipboard* board = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  GdkAtom* raw_targets = nullptr;
  gint count = 0;
  if (!gtk_clipboard_wait_for_targets(board, &raw_targets, &count)) return clipboard::Nothing{};
  // The caller owns the target array, and every return below must free it.
  const std::unique_ptr<GdkAtom, GFreeDeleter> targets(raw_targets);

  if (auto paths = copied_files(board, targets.get(), count); !paths.empty()) return clipboard::Files{std::move(paths)};
  // Copied words, even beside a picture of them, are not an attachment.
  if (gtk_targets_include_text(targets.get(), count)) return clipboard::Nothing{};
  if (offers(targets.get(), count, "image/png")) {
    auto png = contents(board, "image/png");
    // Bytes without the PNG signature fall through to GTK's own decoding below.
    if (png.starts_with("\x89PNG")) return clipboard::Image{std::move(png)};
  }
  if (gtk_targets_include_image(targets.get(), count, FALSE)) return png_of_image(board);
  return clipboard::Nothing{};
}

}  // namespace morvik::janela
