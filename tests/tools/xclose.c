/* Asks a window to close the way a window manager does: a WM_PROTOCOLS client message with
 * WM_DELETE_WINDOW.
 *
 *   xclose WINDOW
 *
 * Exit status 2 when the window does not exist or does not take part in WM_DELETE_WINDOW. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>

static int failed = 0;
static int on_error(Display* d, XErrorEvent* e) {
  (void)d;
  (void)e;
  failed = 1;
  return 0;
}

int main(int argc, char** argv) {
  Display* display;
  Window window;
  Atom protocols, delete_window;
  Atom* supported = NULL;
  int count = 0, i, takes_part = 0;
  XEvent event;
  if (argc != 2) {
    fprintf(stderr, "usage: xclose WINDOW\n");
    return 2;
  }
  display = XOpenDisplay(NULL);
  if (display == NULL) {
    fprintf(stderr, "xclose: cannot open display\n");
    return 2;
  }
  XSetErrorHandler(on_error);
  window = (Window)strtoul(argv[1], NULL, 0);
  protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
  if (XGetWMProtocols(display, window, &supported, &count)) {
    for (i = 0; i < count; ++i)
      if (supported[i] == delete_window) takes_part = 1;
    XFree(supported);
  }
  if (failed || !takes_part) {
    fprintf(stderr, "xclose: window 0x%lx does not take WM_DELETE_WINDOW\n", (unsigned long)window);
    return 2;
  }
  event.xclient.type = ClientMessage;
  event.xclient.serial = 0;
  event.xclient.send_event = True;
  event.xclient.display = display;
  event.xclient.window = window;
  event.xclient.message_type = protocols;
  event.xclient.format = 32;
  event.xclient.data.l[0] = (long)delete_window;
  event.xclient.data.l[1] = CurrentTime;
  event.xclient.data.l[2] = 0;
  event.xclient.data.l[3] = 0;
  event.xclient.data.l[4] = 0;
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
  XCloseDisplay(display);
  return failed ? 2 : 0;
}
