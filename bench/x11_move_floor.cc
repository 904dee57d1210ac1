// The floor for a pointer move that is known to be done: one XTest motion
// and one round trip to the server, nothing else.  Reads "x y" lines.
//
//   x11_move_floor < points

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdio>

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 2;
  int x = 0, y = 0;
  while (std::scanf("%d %d", &x, &y) == 2) {
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XSync(display, False);
  }
  XCloseDisplay(display);
  return 0;
}
