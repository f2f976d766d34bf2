// A window files are dragged from, as from a file manager: pressing the mouse
// in it and moving away starts a drag of the files' list (text/uri-list) that
// any window on the display can take.
//
//   morvik-fake-fonte-de-arrasto X Y FILE...
//
// The 120 x 120 window stands at X, Y on the screen. Prints "pronto" on its
// own line once it is shown there; ends when a drag from it ends, or at
// SIGTERM.
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Source {
  std::vector<std::string> uris;
};

void give(GtkWidget*, GdkDragContext*, GtkSelectionData* selection, guint, guint, gpointer source_pointer) {
  const auto& source = *static_cast<Source*>(source_pointer);
  std::vector<gchar*> uris;
  for (const auto& uri : source.uris) uris.push_back(const_cast<gchar*>(uri.c_str()));
  uris.push_back(nullptr);
  gtk_selection_data_set_uris(selection, uris.data());
}

void ended(GtkWidget*, GdkDragContext*, gpointer) { gtk_main_quit(); }

gboolean shown(GtkWidget*, GdkEvent*, gpointer) {
  std::printf("pronto\n");
  std::fflush(stdout);
  return FALSE;
}

gboolean stop(gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "uso: %s X Y ARQUIVO...\n", argv[0]);
    return 2;
  }
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "sem tela\n");
    return 1;
  }
  Source source;
  for (int i = 3; i < argc; ++i) {
    gchar* uri = g_filename_to_uri(argv[i], nullptr, nullptr);
    if (uri == nullptr) {
      std::fprintf(stderr, "caminho inválido: %s\n", argv[i]);
      return 1;
    }
    source.uris.emplace_back(uri);
    g_free(uri);
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 120, 120);
  gtk_window_move(GTK_WINDOW(window), std::atoi(argv[1]), std::atoi(argv[2]));
  GtkWidget* area = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), area);
  const GtkTargetEntry list{const_cast<gchar*>("text/uri-list"), 0, 0};
  gtk_drag_source_set(area, GDK_BUTTON1_MASK, &list, 1, GDK_ACTION_COPY);
  g_signal_connect(area, "drag-data-get", G_CALLBACK(&give), &source);
  g_signal_connect(area, "drag-end", G_CALLBACK(&ended), nullptr);
  g_signal_connect(window, "map-event", G_CALLBACK(&shown), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(&gtk_main_quit), nullptr);
  g_unix_signal_add(SIGTERM, &stop, nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
