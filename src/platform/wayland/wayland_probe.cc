// wayland_probe: a window that logs the input it receives, one line per
// event, for the end-to-end tests of the Wayland layer.
//
//   wayland_probe APP_ID [--retitle]
//
// With --retitle the window takes a new long title at every key press, so
// that the compositor has a stream of events for clients that follow
// toplevels.
//
// Lines written: "ready" once the window is shown; "focus in"/"focus out";
// "keymap N" (N keys with symbols); "key +SYM MODS TIME" and "key -SYM ...";
// "motion X Y"; "button +CODE MODS" and "button -CODE MODS"; "discrete v|h N"
// and "axis v|h VALUE".  MODS lists the active modifiers (shift, ctrl, alt,
// super) joined by ",", or "-".  Commands read, one per line: "sync" answers
// "synced" once every event the compositor sent before it has been logged;
// "held" answers the keys and buttons still pressed; input ending ends the
// probe.

#include <linux/input-event-codes.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "xdg-shell-client-protocol.h"

namespace {

struct Probe {
  wl_display* display = nullptr;
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  xdg_wm_base* shell = nullptr;
  wl_seat* seat = nullptr;
  wl_surface* surface = nullptr;
  xdg_surface* shellSurface = nullptr;
  xdg_toplevel* toplevel = nullptr;
  wl_buffer* buffer = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  bool shown = false;
  xkb_context* xkb = nullptr;
  xkb_keymap* keymap = nullptr;
  xkb_state* state = nullptr;
  std::set<std::string> held;
  bool retitle = false;
  int presses = 0;
};

Probe probe;

// Lines are flushed whenever the probe is about to wait (see main), not one
// by one: a burst of a thousand wheel notches must be read off the socket
// as fast as the compositor sends it, or the compositor drops the probe.
void say(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
}

std::string modifiers() {
  if (probe.state == nullptr) return "-";
  std::string out;
  const std::pair<const char*, const char*> names[] = {
      {XKB_MOD_NAME_SHIFT, "shift"},
      {XKB_MOD_NAME_CTRL, "ctrl"},
      {XKB_MOD_NAME_ALT, "alt"},
      {XKB_MOD_NAME_LOGO, "super"}};
  for (const auto& [xkb, name] : names) {
    if (xkb_state_mod_name_is_active(probe.state, xkb,
                                     XKB_STATE_MODS_EFFECTIVE) > 0) {
      out += out.empty() ? name : std::string(",") + name;
    }
  }
  return out.empty() ? "-" : out;
}

// A white buffer of the window's size.
void draw() {
  const int32_t stride = probe.width * 4;
  const size_t size = static_cast<size_t>(stride) * probe.height;
  int fd = memfd_create("probe", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) return;
  void* pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (pixels != MAP_FAILED) {
    std::memset(pixels, 0xFF, size);
    munmap(pixels, size);
  }
  wl_shm_pool* pool =
      wl_shm_create_pool(probe.shm, fd, static_cast<int32_t>(size));
  if (probe.buffer != nullptr) wl_buffer_destroy(probe.buffer);
  probe.buffer = wl_shm_pool_create_buffer(pool, 0, probe.width, probe.height,
                                           stride, WL_SHM_FORMAT_XRGB8888);
  wl_shm_pool_destroy(pool);
  close(fd);
  wl_surface_attach(probe.surface, probe.buffer, 0, 0);
  wl_surface_damage(probe.surface, 0, 0, probe.width, probe.height);
}

const wl_keyboard_listener kKeyboard = {
    .keymap =
        [](void*, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
          if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
            close(fd);
            return;
          }
          void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
          close(fd);
          if (text == MAP_FAILED) return;
          if (probe.state != nullptr) xkb_state_unref(probe.state);
          if (probe.keymap != nullptr) xkb_keymap_unref(probe.keymap);
          probe.keymap = xkb_keymap_new_from_string(
              probe.xkb, static_cast<const char*>(text),
              XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
          munmap(text, size);
          probe.state = probe.keymap ? xkb_state_new(probe.keymap) : nullptr;
          int keys = 0;
          if (probe.keymap != nullptr) {
            for (xkb_keycode_t k = xkb_keymap_min_keycode(probe.keymap);
                 k <= xkb_keymap_max_keycode(probe.keymap); ++k) {
              keys += xkb_keymap_num_layouts_for_key(probe.keymap, k) > 0;
            }
          }
          say("keymap " + std::to_string(keys));
        },
    .enter = [](void*, wl_keyboard*, uint32_t, wl_surface*,
                wl_array*) { say("focus in"); },
    .leave = [](void*, wl_keyboard*, uint32_t,
                wl_surface*) { say("focus out"); },
    .key =
        [](void*, wl_keyboard*, uint32_t, uint32_t time, uint32_t key,
           uint32_t state) {
          std::string name = "?";
          if (probe.state != nullptr) {
            char buffer[64];
            xkb_keysym_t sym = xkb_state_key_get_one_sym(probe.state, key + 8);
            xkb_keysym_get_name(sym, buffer, sizeof buffer);
            name = buffer;
          }
          const bool down = state == WL_KEYBOARD_KEY_STATE_PRESSED;
          if (down) {
            probe.held.insert("key" + std::to_string(key));
            if (probe.retitle) {
              const std::string title =
                  "key " + std::to_string(++probe.presses);
              xdg_toplevel_set_title(probe.toplevel,
                                     (title + std::string(200, '.')).c_str());
            }
          } else {
            probe.held.erase("key" + std::to_string(key));
          }
          say("key " + std::string(down ? "+" : "-") + name + " " +
              modifiers() + " " + std::to_string(time));
        },
    .modifiers =
        [](void*, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched,
           uint32_t locked, uint32_t group) {
          if (probe.state != nullptr) {
            xkb_state_update_mask(probe.state, depressed, latched, locked, 0, 0,
                                  group);
          }
        },
    .repeat_info = [](void*, wl_keyboard*, int32_t, int32_t) {},
};

const wl_pointer_listener kPointer = {
    .enter =
        [](void*, wl_pointer*, uint32_t, wl_surface*, wl_fixed_t x,
           wl_fixed_t y) {
          say("motion " + std::to_string(wl_fixed_to_int(x)) + " " +
              std::to_string(wl_fixed_to_int(y)));
        },
    .leave = [](void*, wl_pointer*, uint32_t, wl_surface*) {},
    .motion =
        [](void*, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
          say("motion " + std::to_string(wl_fixed_to_int(x)) + " " +
              std::to_string(wl_fixed_to_int(y)));
        },
    .button =
        [](void*, wl_pointer*, uint32_t, uint32_t, uint32_t button,
           uint32_t state) {
          const bool down = state == WL_POINTER_BUTTON_STATE_PRESSED;
          const std::string id = "button" + std::to_string(button);
          if (down) {
            probe.held.insert(id);
          } else {
            probe.held.erase(id);
          }
          say("button " + std::string(down ? "+" : "-") +
              std::to_string(button) + " " + modifiers());
        },
    .axis =
        [](void*, wl_pointer*, uint32_t, uint32_t axis, wl_fixed_t value) {
          char text[32];
          std::snprintf(text, sizeof text, "%.2f", wl_fixed_to_double(value));
          say(std::string("axis ") + (axis == 0 ? "v " : "h ") + text);
        },
    .frame = [](void*, wl_pointer*) {},
    .axis_source = [](void*, wl_pointer*, uint32_t) {},
    .axis_stop = [](void*, wl_pointer*, uint32_t, uint32_t) {},
    .axis_discrete =
        [](void*, wl_pointer*, uint32_t axis, int32_t discrete) {
          say(std::string("discrete ") + (axis == 0 ? "v " : "h ") +
              std::to_string(discrete));
        },
    .axis_value120 = [](void*, wl_pointer*, uint32_t, int32_t) {},
};

const wl_seat_listener kSeat = {
    .capabilities =
        [](void*, wl_seat* seat, uint32_t capabilities) {
          static wl_keyboard* keyboard = nullptr;
          static wl_pointer* pointer = nullptr;
          if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) && !keyboard) {
            keyboard = wl_seat_get_keyboard(seat);
            wl_keyboard_add_listener(keyboard, &kKeyboard, nullptr);
          }
          if ((capabilities & WL_SEAT_CAPABILITY_POINTER) && !pointer) {
            pointer = wl_seat_get_pointer(seat);
            wl_pointer_add_listener(pointer, &kPointer, nullptr);
          }
        },
    .name = [](void*, wl_seat*, const char*) {},
};

const xdg_wm_base_listener kShell = {
    .ping = [](void*, xdg_wm_base* shell,
               uint32_t serial) { xdg_wm_base_pong(shell, serial); },
};

const wl_registry_listener kRegistry = {
    .global =
        [](void*, wl_registry* registry, uint32_t name, const char* interface,
           uint32_t) {
          const std::string is(interface);
          if (is == wl_compositor_interface.name) {
            probe.compositor = static_cast<wl_compositor*>(
                wl_registry_bind(registry, name, &wl_compositor_interface, 4));
          } else if (is == wl_shm_interface.name) {
            probe.shm = static_cast<wl_shm*>(
                wl_registry_bind(registry, name, &wl_shm_interface, 1));
          } else if (is == xdg_wm_base_interface.name) {
            probe.shell = static_cast<xdg_wm_base*>(
                wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
            xdg_wm_base_add_listener(probe.shell, &kShell, nullptr);
          } else if (is == wl_seat_interface.name && probe.seat == nullptr) {
            probe.seat = static_cast<wl_seat*>(
                wl_registry_bind(registry, name, &wl_seat_interface, 5));
            wl_seat_add_listener(probe.seat, &kSeat, nullptr);
          }
        },
    .global_remove = [](void*, wl_registry*, uint32_t) {},
};

const xdg_surface_listener kShellSurface = {
    .configure =
        [](void*, xdg_surface* surface, uint32_t serial) {
          xdg_surface_ack_configure(surface, serial);
          if (probe.width <= 0) probe.width = 400;
          if (probe.height <= 0) probe.height = 300;
          draw();
          wl_surface_commit(probe.surface);
          if (!probe.shown) {
            probe.shown = true;
            say("ready");
          }
        },
};

const xdg_toplevel_listener kToplevel = {
    .configure =
        [](void*, xdg_toplevel*, int32_t width, int32_t height, wl_array*) {
          if (width > 0) probe.width = width;
          if (height > 0) probe.height = height;
        },
    .close = [](void*, xdg_toplevel*) {},
    .configure_bounds = [](void*, xdg_toplevel*, int32_t, int32_t) {},
    .wm_capabilities = [](void*, xdg_toplevel*, wl_array*) {},
};

}  // namespace

int main(int argc, char** argv) {
  probe.display = wl_display_connect(nullptr);
  if (probe.display == nullptr) return 1;
  probe.xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  wl_registry* registry = wl_display_get_registry(probe.display);
  wl_registry_add_listener(registry, &kRegistry, nullptr);
  wl_display_roundtrip(probe.display);
  if (!probe.compositor || !probe.shm || !probe.shell) return 1;
  probe.surface = wl_compositor_create_surface(probe.compositor);
  probe.shellSurface = xdg_wm_base_get_xdg_surface(probe.shell, probe.surface);
  xdg_surface_add_listener(probe.shellSurface, &kShellSurface, nullptr);
  probe.toplevel = xdg_surface_get_toplevel(probe.shellSurface);
  xdg_toplevel_add_listener(probe.toplevel, &kToplevel, nullptr);
  xdg_toplevel_set_app_id(probe.toplevel, argc > 1 ? argv[1] : "wayland-probe");
  probe.retitle = argc > 2 && std::string(argv[2]) == "--retitle";
  wl_surface_commit(probe.surface);

  std::string line;
  while (true) {
    std::fflush(stdout);
    wl_display_flush(probe.display);
    pollfd fds[2] = {{wl_display_get_fd(probe.display), POLLIN, 0},
                     {0, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[0].revents & POLLIN) {
      if (wl_display_dispatch(probe.display) < 0) return 1;
    }
    if (fds[0].revents & (POLLERR | POLLHUP)) return 1;
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      char c;
      ssize_t n = read(0, &c, 1);
      if (n <= 0) return 0;
      if (c != '\n') {
        line += c;
        continue;
      }
      if (line == "sync") {
        wl_display_roundtrip(probe.display);
        say("synced");
      } else if (line == "held") {
        std::string all;
        for (const std::string& id : probe.held) all += " " + id;
        say("held" + all);
      }
      line.clear();
    }
  }
}
