#pragma once
#include "core/anexos/area_de_transferencia.hpp"

namespace morvik::janela {

// The display's clipboard, on the UI thread with GTK initialised. Files are
// `text/uri-list` or `x-special/gnome-copied-files` entries of local files;
// any plain-text target counts as text; `image/png` comes as it is and any
// other image GTK can read is encoded as PNG.
anexos::ClipboardContent read_gtk_clipboard();

}  // namespace morvik::janela
