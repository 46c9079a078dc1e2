/* send_close TITLE-PART: asks every top-level window whose title contains
 * TITLE-PART to close, as a window manager's close button does (a
 * WM_DELETE_WINDOW client message). Exit status 1 when no window matched. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <string.h>

/* Handles the window itself, then recurses into its children; returns 1 if any title in the
   subtree matched, even when the window itself has no name. */
static int CloseMatching(Display* display, Window window, const char* part) {
  int closed = 0;
  char* name = NULL;
  if (XFetchName(display, window, &name) && name) {
    if (strstr(name, part)) {
      XEvent event;
      memset(&event, 0, sizeof event);
      event.xclient.type = ClientMessage;
      event.xclient.window = window;
      event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
      /* Format 32 selects data.l, whose items are longs even where a long has 64 bits. */
      event.xclient.format = 32;
      event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
      event.xclient.data.l[1] = CurrentTime;
      /* With an empty event mask the server delivers to the client that created the window,
         whatever events it selected. */
      XSendEvent(display, window, False, NoEventMask, &event);
      closed = 1;
    }
    XFree(name);
  }
  Window root, parent, *children = NULL;
  unsigned int count = 0;
  if (XQueryTree(display, window, &root, &parent, &children, &count)) {
    /* The |= keeps visiting the remaining children after a match, so every matching window is
       asked. */
    for (unsigned int i = 0; i < count; ++i) closed |= CloseMatching(display, children[i], part);
    if (children) XFree(children);
  }
  return closed;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: send_close TITLE-PART\n");
    return 2;
  }
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "send_close: cannot open the display\n");
    return 2;
  }
  const int closed = CloseMatching(display, DefaultRootWindow(display), argv[1]);
  XFlush(display);
  XCloseDisplay(display);
  /* Status 0 means a request was sent, not that a window has closed. */
  return closed ? 0 : 1;
}
