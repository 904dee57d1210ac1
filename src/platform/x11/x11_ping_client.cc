// A window for the tests that types into a file and proves that it read its
// keys only by answering pings: it lists WM_DELETE_WINDOW and _NET_WM_PING,
// takes the focus, handles its events strictly in order, and never clears an
// exposed area.  Usage: x11_ping_client FILE; FILE appears once the window
// has the focus, and the program ends when asked to close its window.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 1;
  const Window root = DefaultRootWindow(display);
  XSetWindowAttributes attributes{};
  attributes.event_mask = KeyPressMask | ExposureMask | StructureNotifyMask;
  const Window window =
      XCreateWindow(display, root, 100, 100, 300, 200, 0, CopyFromParent,
                    InputOutput, CopyFromParent, CWEventMask, &attributes);
  Atom protocols[2] = {XInternAtom(display, "WM_DELETE_WINDOW", False),
                       XInternAtom(display, "_NET_WM_PING", False)};
  XSetWMProtocols(display, window, protocols, 2);
  const Atom wmProtocols = XInternAtom(display, "WM_PROTOCOLS", False);
  XMapWindow(display, window);

  FILE* out = nullptr;
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MapNotify && out == nullptr) {
      XSetInputFocus(display, window, RevertToParent, CurrentTime);
      XSync(display, False);
      out = std::fopen(argv[1], "wb");
      if (out == nullptr) return 1;
    } else if (event.type == MappingNotify) {
      XRefreshKeyboardMapping(&event.xmapping);
    } else if (event.type == KeyPress && out != nullptr) {
      char latin1[32];
      KeySym keysym = NoSymbol;
      XLookupString(&event.xkey, latin1, sizeof latin1, &keysym, nullptr);
      // As a terminal takes Return.
      char utf8[8] = "\n";
      if (keysym != XK_Return &&
          xkb_keysym_to_utf8(static_cast<xkb_keysym_t>(keysym), utf8,
                             sizeof utf8) <= 0) {
        continue;
      }
      std::fputs(utf8, out);
    } else if (event.type == ClientMessage &&
               event.xclient.message_type == wmProtocols) {
      const Atom protocol = static_cast<Atom>(event.xclient.data.l[0]);
      if (protocol == protocols[0]) break;
      if (protocol == protocols[1]) {
        // Back to the root window, as window managers expect the answer.
        event.xclient.window = root;
        XSendEvent(display, root, False,
                   SubstructureNotifyMask | SubstructureRedirectMask, &event);
        XFlush(display);
      }
    }
  }
  const bool written = out != nullptr && std::fclose(out) == 0;
  XCloseDisplay(display);
  return written ? 0 : 1;
}
