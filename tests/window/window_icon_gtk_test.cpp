// The icon step on the GTK window, under the Xvfb that the shell tests of
// this program start.

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <array>

#include "window/shell.h"
#include "window/window_icon.h"

namespace zentavo::window {
namespace {

std::array<int, 4> pixel(GdkPixbuf* image, int x, int y) {
  const guchar* p = gdk_pixbuf_get_pixels(image) + y * gdk_pixbuf_get_rowstride(image) +
                    x * gdk_pixbuf_get_n_channels(image);
  return {p[0], p[1], p[2], p[3]};
}

TEST(GtkWindowIcon, WindowGetsTheGlobe) {
  base::Result<Window*> created = create(false, nullptr);
  ASSERT_TRUE(created.has_value()) << created.error().message;
  Window* window = *created;
  GtkWindow* native = GTK_WINDOW(nativeHandle(*window));
  EXPECT_EQ(gtk_window_get_icon(native), nullptr) << "the shell gave the window an icon";

  applyWindowIcon(*window);

  GdkPixbuf* icon = gtk_window_get_icon(native);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(icon), 256);
  EXPECT_EQ(gdk_pixbuf_get_height(icon), 256);
  ASSERT_TRUE(gdk_pixbuf_get_has_alpha(icon));
  // A transparent corner, the Atlantic west of Africa, and the Sahara.
  EXPECT_EQ(pixel(icon, 2, 2)[3], 0);
  EXPECT_EQ(pixel(icon, 24, 128), (std::array<int, 4>{0x88, 0xC9, 0xF9, 255}));
  EXPECT_EQ(pixel(icon, 110, 120), (std::array<int, 4>{0x5C, 0x91, 0x3B, 255}));
  destroy(window);
}

}  // namespace
}  // namespace zentavo::window
