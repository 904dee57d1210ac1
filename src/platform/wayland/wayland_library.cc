#include "platform/wayland/wayland_library.h"

#include <dlfcn.h>
#include <wayland-client.h>

#include <cstdarg>
#include <cstring>

#include "fake-input-client-protocol.h"
#include "input-method-unstable-v2-client-protocol.h"
#include "plasma-window-management-client-protocol.h"
#include "platform/loaded_library.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace inputagent {

namespace {

// The library's functions that the agent uses, found by name.
struct Functions {
  decltype(&wl_display_connect) connect;
  decltype(&wl_display_disconnect) disconnect;
  decltype(&wl_display_roundtrip) roundtrip;
  decltype(&wl_display_flush) flush;
  decltype(&wl_display_get_fd) getFd;
  decltype(&wl_display_get_error) getError;
  decltype(&wl_display_prepare_read) prepareRead;
  decltype(&wl_display_read_events) readEvents;
  decltype(&wl_display_cancel_read) cancelRead;
  decltype(&wl_display_dispatch_pending) dispatchPending;
  decltype(&wl_log_set_handler_client) setLogHandler;
  decltype(&wl_proxy_marshal_array_flags) marshal;
  decltype(&wl_proxy_add_listener) addListener;
  decltype(&wl_proxy_destroy) destroy;
  decltype(&wl_proxy_get_version) getVersion;
  decltype(&wl_proxy_get_class) getClass;
};

Functions functions;

bool load() {
  void* library = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return false;
  Functions& f = functions;
  const bool found =
      findFunction(library, "wl_display_connect", f.connect) &&
      findFunction(library, "wl_display_disconnect", f.disconnect) &&
      findFunction(library, "wl_display_roundtrip", f.roundtrip) &&
      findFunction(library, "wl_display_flush", f.flush) &&
      findFunction(library, "wl_display_get_fd", f.getFd) &&
      findFunction(library, "wl_display_get_error", f.getError) &&
      findFunction(library, "wl_display_prepare_read", f.prepareRead) &&
      findFunction(library, "wl_display_read_events", f.readEvents) &&
      findFunction(library, "wl_display_cancel_read", f.cancelRead) &&
      findFunction(library, "wl_display_dispatch_pending", f.dispatchPending) &&
      findFunction(library, "wl_log_set_handler_client", f.setLogHandler) &&
      findFunction(library, "wl_proxy_marshal_array_flags", f.marshal) &&
      findFunction(library, "wl_proxy_add_listener", f.addListener) &&
      findFunction(library, "wl_proxy_destroy", f.destroy) &&
      findFunction(library, "wl_proxy_get_version", f.getVersion) &&
      findFunction(library, "wl_proxy_get_class", f.getClass);
  // A library that lacks one is left loaded: nothing of it runs.
  return found;
}

// The most arguments a request has (libwayland's own limit).
constexpr int kMaxArguments = 20;

// Every interface whose requests the agent makes.
const wl_interface* const kInterfaces[] = {
    &wl_display_interface,
    &wl_registry_interface,
    &wl_seat_interface,
    &wl_output_interface,
    &zxdg_output_manager_v1_interface,
    &zxdg_output_v1_interface,
    &zwp_virtual_keyboard_manager_v1_interface,
    &zwp_virtual_keyboard_v1_interface,
    &zwlr_virtual_pointer_manager_v1_interface,
    &zwlr_virtual_pointer_v1_interface,
    &zwlr_foreign_toplevel_manager_v1_interface,
    &zwlr_foreign_toplevel_handle_v1_interface,
    &zwp_input_method_manager_v2_interface,
    &zwp_input_method_v2_interface,
    &org_kde_kwin_fake_input_interface,
    &org_kde_plasma_window_management_interface,
    &org_kde_plasma_window_interface,
    &zwlr_data_control_manager_v1_interface,
    &zwlr_data_control_device_v1_interface,
    &zwlr_data_control_source_v1_interface,
    &zwlr_data_control_offer_v1_interface,
};

// The interface of `proxy`, found by its name: the library of this system
// tells a proxy's interface only by name.
const wl_interface* interfaceOf(wl_proxy* proxy) {
  const char* name = functions.getClass(proxy);
  for (const wl_interface* interface : kInterfaces) {
    if (std::strcmp(interface->name, name) == 0) return interface;
  }
  return nullptr;
}

}  // namespace

bool loadWaylandClient() {
  static const bool loaded = load();
  return loaded;
}

}  // namespace inputagent

using inputagent::functions;
using inputagent::interfaceOf;
using inputagent::kMaxArguments;

extern "C" {

wl_display* wl_display_connect(const char* name) {
  return functions.connect(name);
}

void wl_display_disconnect(wl_display* display) {
  functions.disconnect(display);
}

int wl_display_roundtrip(wl_display* display) {
  return functions.roundtrip(display);
}

int wl_display_flush(wl_display* display) { return functions.flush(display); }

int wl_display_get_fd(wl_display* display) { return functions.getFd(display); }

int wl_display_get_error(wl_display* display) {
  return functions.getError(display);
}

int wl_display_prepare_read(wl_display* display) {
  return functions.prepareRead(display);
}

int wl_display_read_events(wl_display* display) {
  return functions.readEvents(display);
}

void wl_display_cancel_read(wl_display* display) {
  functions.cancelRead(display);
}

int wl_display_dispatch_pending(wl_display* display) {
  return functions.dispatchPending(display);
}

void wl_log_set_handler_client(wl_log_func_t handler) {
  functions.setLogHandler(handler);
}

int wl_proxy_add_listener(wl_proxy* proxy, void (**implementation)(void),
                          void* data) {
  return functions.addListener(proxy, implementation, data);
}

void wl_proxy_destroy(wl_proxy* proxy) { functions.destroy(proxy); }

uint32_t wl_proxy_get_version(wl_proxy* proxy) {
  return functions.getVersion(proxy);
}

// The generated request functions pass their arguments as variadic ones;
// the library takes them as an array as well.  The request's signature in
// the interface tells each argument's type: a version number first, "?"
// before a nullable one, then i (int), u (uint), f (fixed), h (fd), s
// (string), o (object), n (new object, passed as null or, for
// wl_registry.bind, as the interface's name, version and null), a (array).
wl_proxy* wl_proxy_marshal_flags(wl_proxy* proxy, uint32_t opcode,
                                 const wl_interface* interface,
                                 uint32_t version, uint32_t flags, ...) {
  const wl_interface* own = interfaceOf(proxy);
  if (own == nullptr || opcode >= static_cast<uint32_t>(own->method_count)) {
    return nullptr;
  }
  const char* signature = own->methods[opcode].signature;
  wl_argument arguments[kMaxArguments] = {};
  va_list list;
  va_start(list, flags);
  int count = 0;
  for (const char* at = signature; *at != '\0' && count < kMaxArguments; ++at) {
    switch (*at) {
      case 'i':
      case 'h':
        arguments[count++].i = va_arg(list, int32_t);
        break;
      case 'u':
        arguments[count++].u = va_arg(list, uint32_t);
        break;
      case 'f':
        arguments[count++].f = va_arg(list, wl_fixed_t);
        break;
      case 's':
        arguments[count++].s = va_arg(list, const char*);
        break;
      case 'o':
      case 'n':
        arguments[count++].o = va_arg(list, wl_object*);
        break;
      case 'a':
        arguments[count++].a = va_arg(list, wl_array*);
        break;
      default:  // A version number or "?".
        break;
    }
  }
  va_end(list);
  return functions.marshal(proxy, opcode, interface, version, flags, arguments);
}

}  // extern "C"
