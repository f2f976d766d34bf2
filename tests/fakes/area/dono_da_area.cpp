// The owner of the display's clipboard with several targets at once, as a
// file manager (a file list beside its text) or a browser (a picture beside
// its markup) owns it; xclip serves only one.
//
//   morvik-fake-dono-da-area TARGET FILE [TARGET FILE]...
//
// Each TARGET is served with the bytes of its FILE. Prints "pronto" on its own
// line once the display holds it as the clipboard's owner; ends when another
// owner takes the clipboard, or at SIGTERM.
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Offer {
  std::string target;
  std::string bytes;
};

void serve(GtkClipboard*, GtkSelectionData* selection, guint index, gpointer offers_pointer) {
  const auto& offer = (*static_cast<std::vector<Offer>*>(offers_pointer))[index];
  gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8,
                         reinterpret_cast<const guchar*>(offer.bytes.data()), static_cast<gint>(offer.bytes.size()));
}

void lost(GtkClipboard*, gpointer) { gtk_main_quit(); }

gboolean stop(gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc % 2 == 0) {
    std::fprintf(stderr, "uso: %s ALVO ARQUIVO [ALVO ARQUIVO]...\n", argv[0]);
    return 2;
  }
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "sem tela\n");
    return 1;
  }
  std::vector<Offer> offers;
  for (int i = 1; i + 1 < argc; i += 2) {
    gchar* bytes = nullptr;
    gsize size = 0;
    if (!g_file_get_contents(argv[i + 1], &bytes, &size, nullptr)) {
      std::fprintf(stderr, "não foi possível ler %s\n", argv[i + 1]);
      return 1;
    }
    offers.push_back({argv[i], std::string(bytes, size)});
    g_free(bytes);
  }
  std::vector<GtkTargetEntry> entries;
  for (guint i = 0; i < offers.size(); ++i) entries.push_back({offers[i].target.data(), 0, i});

  GtkClipboard* board = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  if (!gtk_clipboard_set_with_data(board, entries.data(), static_cast<guint>(entries.size()), &serve, &lost, &offers)) {
    std::fprintf(stderr, "a área de transferência não foi tomada\n");
    return 1;
  }
  g_unix_signal_add(SIGTERM, &stop, nullptr);
  std::printf("pronto\n");
  std::fflush(stdout);
  gtk_main();
  return 0;
}
