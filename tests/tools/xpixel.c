/* Prints the colour of pixels of a window (or the root) as "r g b", one line per point.
 *
 *   xpixel [-id WINDOW] X Y [X Y ...]
 *
 * Reads with XGetImage and decodes through the visual's channel masks, so it is exact at any
 * depth. Coordinates are relative to the window. Exit status 2 when a point lies outside the
 * window or the window cannot be read. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int shift_of(unsigned long mask) {
  int s = 0;
  if (mask == 0) return 0;
  while ((mask & 1ul) == 0) {
    mask >>= 1;
    ++s;
  }
  return s;
}

static int bits_of(unsigned long mask) {
  int n = 0;
  mask >>= shift_of(mask);
  while (mask & 1ul) {
    mask >>= 1;
    ++n;
  }
  return n;
}

/* Expands an n-bit channel to 8 bits the way servers and SDL do: replicate the high bits. */
static int channel(unsigned long pixel, unsigned long mask) {
  int n = bits_of(mask);
  unsigned long v = (pixel & mask) >> shift_of(mask);
  if (n <= 0) return 0;
  if (n >= 8) return (int)(v >> (n - 8));
  {
    unsigned long out = 0;
    int filled = 0;
    while (filled < 8) {
      out = (out << n) | v;
      filled += n;
    }
    return (int)(out >> (filled - 8));
  }
}

static int bad_window = 0;
static int on_error(Display* d, XErrorEvent* e) {
  (void)d;
  (void)e;
  bad_window = 1;
  return 0;
}

int main(int argc, char** argv) {
  Display* display = XOpenDisplay(NULL);
  Window window;
  XWindowAttributes attrs;
  int i = 1;
  if (display == NULL) {
    fprintf(stderr, "xpixel: cannot open display\n");
    return 2;
  }
  XSetErrorHandler(on_error);
  window = DefaultRootWindow(display);
  if (argc > 2 && strcmp(argv[1], "-id") == 0) {
    window = (Window)strtoul(argv[2], NULL, 0);
    i = 3;
  }
  if (argc - i < 2 || (argc - i) % 2 != 0) {
    fprintf(stderr, "usage: xpixel [-id WINDOW] X Y [X Y ...]\n");
    return 2;
  }
  if (!XGetWindowAttributes(display, window, &attrs) || bad_window) {
    fprintf(stderr, "xpixel: no such window\n");
    return 2;
  }
  for (; i + 1 < argc; i += 2) {
    int x = atoi(argv[i]);
    int y = atoi(argv[i + 1]);
    XImage* image;
    unsigned long pixel;
    if (x < 0 || y < 0 || x >= attrs.width || y >= attrs.height) {
      fprintf(stderr, "xpixel: %d,%d lies outside the %dx%d window\n", x, y, attrs.width, attrs.height);
      return 2;
    }
    image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    XSync(display, False);
    if (image == NULL || bad_window) {
      fprintf(stderr, "xpixel: cannot read %d,%d\n", x, y);
      return 2;
    }
    pixel = XGetPixel(image, 0, 0);
    printf("%d %d %d\n", channel(pixel, attrs.visual->red_mask), channel(pixel, attrs.visual->green_mask),
           channel(pixel, attrs.visual->blue_mask));
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return 0;
}
