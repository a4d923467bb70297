/* A stand-in for the screensaver host's control panel, which hands the program a window of its
 * own to draw a preview in.
 *
 *   preview_host host WIDTH HEIGHT [RRGGBB]
 *     Makes a mapped top-level window WIDTH x HEIGHT at 10,10 (background RRGGBB, default ff00ff
 *     so that anything the preview leaves unpainted stands out), prints "id DECIMAL", then runs
 *     the commands it reads from standard input, one a line, answering each with one line:
 *       colours   the distinct colours of the window's pixels as the server shows them, children
 *                 included: "colours N r,g,b=count ..." (most frequent first, at most 8)
 *       children  "children N" and, per child, " WxH+X+Y mapped|unmapped"
 *       cover     maps a window over the host and takes it away again: "covered"
 *       destroy   destroys the window: "destroyed MICROSECONDS" (wall clock, after the server
 *                 has done it)
 *       quit      ends: "bye"
 *
 *   preview_host watch SECONDS
 *     Counts the top-level windows anyone creates during SECONDS: "created N". */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

static int x_errors = 0;
static int on_error(Display* d, XErrorEvent* e) {
  (void)d;
  (void)e;
  ++x_errors;
  return 0;
}

static int shift_of(unsigned long mask) {
  int s = 0;
  if (mask == 0) return 0;
  while ((mask & 1ul) == 0) {
    mask >>= 1;
    ++s;
  }
  return s;
}

static int channel(unsigned long pixel, unsigned long mask) {
  unsigned long v = (pixel & mask) >> shift_of(mask);
  unsigned long max = mask >> shift_of(mask);
  if (max == 0) return 0;
  return (int)((v * 255 + max / 2) / max);
}

static unsigned long pixel_of(Visual* visual, unsigned rgb) {
  unsigned long r = (rgb >> 16) & 0xff, g = (rgb >> 8) & 0xff, b = rgb & 0xff;
  return ((r * (visual->red_mask >> shift_of(visual->red_mask)) / 255) << shift_of(visual->red_mask)) |
         ((g * (visual->green_mask >> shift_of(visual->green_mask)) / 255) << shift_of(visual->green_mask)) |
         ((b * (visual->blue_mask >> shift_of(visual->blue_mask)) / 255) << shift_of(visual->blue_mask));
}

static long long now_us(void) {
  struct timeval tv;
  gettimeofday(&tv, NULL);
  return (long long)tv.tv_sec * 1000000 + tv.tv_usec;
}

static void sleep_ms(int ms) {
  struct timespec ts;
  ts.tv_sec = ms / 1000;
  ts.tv_nsec = (long)(ms % 1000) * 1000000L;
  nanosleep(&ts, NULL);
}

struct tally {
  unsigned rgb;
  long count;
};

static void print_colours(Display* display, Window window) {
  XWindowAttributes attrs;
  XImage* image;
  struct tally seen[64];
  int distinct = 0, overflow = 0, x, y, i, j;
  x_errors = 0;
  if (!XGetWindowAttributes(display, window, &attrs) || x_errors) {
    printf("colours error\n");
    return;
  }
  image = XGetImage(display, window, 0, 0, (unsigned)attrs.width, (unsigned)attrs.height, AllPlanes, ZPixmap);
  XSync(display, False);
  if (image == NULL || x_errors) {
    printf("colours error\n");
    return;
  }
  for (y = 0; y < attrs.height; ++y) {
    for (x = 0; x < attrs.width; ++x) {
      unsigned long p = XGetPixel(image, x, y);
      unsigned rgb = (unsigned)(channel(p, attrs.visual->red_mask) << 16 | channel(p, attrs.visual->green_mask) << 8 |
                                channel(p, attrs.visual->blue_mask));
      for (i = 0; i < distinct && seen[i].rgb != rgb; ++i) {
      }
      if (i < distinct) {
        ++seen[i].count;
      } else if (distinct < 64) {
        seen[distinct].rgb = rgb;
        seen[distinct].count = 1;
        ++distinct;
      } else {
        overflow = 1;
      }
    }
  }
  XDestroyImage(image);
  for (i = 1; i < distinct; ++i) {
    for (j = i; j > 0 && seen[j].count > seen[j - 1].count; --j) {
      struct tally t = seen[j];
      seen[j] = seen[j - 1];
      seen[j - 1] = t;
    }
  }
  printf("colours %d%s", distinct, overflow ? "+" : "");
  for (i = 0; i < distinct && i < 8; ++i) {
    printf(" %u,%u,%u=%ld", seen[i].rgb >> 16, (seen[i].rgb >> 8) & 0xff, seen[i].rgb & 0xff, seen[i].count);
  }
  printf("\n");
}

static void print_children(Display* display, Window window) {
  Window root, parent, *children = NULL;
  unsigned count = 0, i;
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) {
    printf("children error\n");
    return;
  }
  printf("children %u", count);
  for (i = 0; i < count; ++i) {
    XWindowAttributes attrs;
    if (XGetWindowAttributes(display, children[i], &attrs)) {
      printf(" %dx%d+%d+%d %s", attrs.width, attrs.height, attrs.x, attrs.y,
             attrs.map_state == IsUnmapped ? "unmapped" : "mapped");
    }
  }
  printf("\n");
  if (children) XFree(children);
}

static void cover(Display* display, Window window) {
  XWindowAttributes attrs;
  XSetWindowAttributes set;
  Window over;
  XGetWindowAttributes(display, window, &attrs);
  set.override_redirect = True;
  set.background_pixel = WhitePixel(display, DefaultScreen(display));
  over = XCreateWindow(display, DefaultRootWindow(display), attrs.x - 5, attrs.y - 5, (unsigned)attrs.width + 10,
                       (unsigned)attrs.height + 10, 0, CopyFromParent, InputOutput, CopyFromParent,
                       CWOverrideRedirect | CWBackPixel, &set);
  XMapRaised(display, over);
  XSync(display, False);
  sleep_ms(100);
  XDestroyWindow(display, over);
  XSync(display, False);
  /* Leave the preview time to answer the exposure. */
  sleep_ms(300);
  printf("covered\n");
}

static int run_host(int width, int height, unsigned background) {
  Display* display = XOpenDisplay(NULL);
  XSetWindowAttributes set;
  Window window;
  XEvent event;
  char line[256];
  if (display == NULL) {
    fprintf(stderr, "preview_host: cannot open display\n");
    return 2;
  }
  XSetErrorHandler(on_error);
  set.background_pixel = pixel_of(DefaultVisual(display, DefaultScreen(display)), background);
  set.event_mask = StructureNotifyMask;
  window = XCreateWindow(display, DefaultRootWindow(display), 10, 10, (unsigned)width, (unsigned)height, 0,
                         CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &set);
  XStoreName(display, window, "preview host");
  XMapWindow(display, window);
  /* A window manager that is still starting can drop the map request; ask again until the
   * window is mapped. */
  for (;;) {
    int mapped = 0, waited;
    for (waited = 0; waited < 250 && !mapped; waited += 10) {
      while (XCheckWindowEvent(display, window, StructureNotifyMask, &event)) {
        if (event.type == MapNotify) mapped = 1;
      }
      if (!mapped) sleep_ms(10);
    }
    if (mapped) break;
    XMapWindow(display, window);
    XFlush(display);
  }
  printf("id %lu\n", (unsigned long)window);
  fflush(stdout);
  while (fgets(line, sizeof line, stdin) != NULL) {
    line[strcspn(line, "\r\n")] = '\0';
    if (strcmp(line, "colours") == 0) {
      print_colours(display, window);
    } else if (strcmp(line, "children") == 0) {
      print_children(display, window);
    } else if (strcmp(line, "cover") == 0) {
      cover(display, window);
    } else if (strcmp(line, "destroy") == 0) {
      XDestroyWindow(display, window);
      XSync(display, False);
      printf("destroyed %lld\n", now_us());
    } else if (strcmp(line, "quit") == 0) {
      printf("bye\n");
      fflush(stdout);
      break;
    } else {
      printf("unknown %s\n", line);
    }
    fflush(stdout);
  }
  XCloseDisplay(display);
  return 0;
}

static int run_watch(double seconds) {
  Display* display = XOpenDisplay(NULL);
  long long end;
  int created = 0;
  if (display == NULL) {
    fprintf(stderr, "preview_host: cannot open display\n");
    return 2;
  }
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);
  printf("watching\n");
  fflush(stdout);
  end = now_us() + (long long)(seconds * 1e6);
  while (now_us() < end) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == CreateNotify) ++created;
    }
    sleep_ms(10);
  }
  printf("created %d\n", created);
  XCloseDisplay(display);
  return 0;
}

int main(int argc, char** argv) {
  if (argc >= 4 && strcmp(argv[1], "host") == 0) {
    unsigned background = argc >= 5 ? (unsigned)strtoul(argv[4], NULL, 16) : 0xff00ffu;
    return run_host(atoi(argv[2]), atoi(argv[3]), background);
  }
  if (argc == 3 && strcmp(argv[1], "watch") == 0) return run_watch(atof(argv[2]));
  fprintf(stderr, "usage: preview_host host WIDTH HEIGHT [RRGGBB] | preview_host watch SECONDS\n");
  return 2;
}
