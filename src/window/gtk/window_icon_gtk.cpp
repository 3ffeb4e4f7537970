#include <gtk/gtk.h>

#include "window/gtk/program_icon_png.h"
#include "window/shell.h"
#include "window/window_icon.h"

namespace zentavo::window {

// The globe comes from the bytes embedded at build time rather than from a
// file or an icon theme, so the window shows it wherever the executable is
// started from. GTK scales the 256-pixel image for the title bar and the
// task switcher. Like the Win32 step, this reports nothing on failure: a
// window without an icon is still fully usable.
void applyWindowIcon(const Window& window) {
  auto* const native = static_cast<GtkWidget*>(nativeHandle(window));
  if (native == nullptr) return;

  GError* error = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", &error);
  if (loader == nullptr) {
    g_clear_error(&error);
    return;
  }
  const bool loaded =
      gdk_pixbuf_loader_write(loader, gtk::kProgramIconPng, gtk::kProgramIconPngSize, &error) !=
      FALSE;
  // Closed in any case: the loader insists on it before it is finalised.
  const bool closed = gdk_pixbuf_loader_close(loader, loaded ? &error : nullptr) != FALSE;
  g_clear_error(&error);
  if (loaded && closed) {
    // The window takes its own reference; the loader's goes with it.
    if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader); icon != nullptr) {
      gtk_window_set_icon(GTK_WINDOW(native), icon);
    }
  }
  g_object_unref(loader);
}

}  // namespace zentavo::window
