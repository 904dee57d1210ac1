#include "platform/wayland/wayland_connection.h"

#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstring>

#include "input-method-unstable-v2-client-protocol.h"
#include "platform/wayland/wayland_library.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace inputagent {

namespace {

// libwayland logs protocol errors and broken connections on standard error;
// the agent writes nothing there.
void quiet(const char*, va_list) {}

// How long a compositor that takes none of our requests may keep us waiting
// before it counts as gone.
constexpr int kFlushTimeoutMs = 5000;

// How long a compositor may take to answer a round trip before it counts as
// gone: one that is stopped or wedged would otherwise keep the agent from
// ever answering again.  A live compositor answers within milliseconds; the
// rest is margin for a loaded machine.
constexpr std::chrono::milliseconds kRoundtripTimeout(5000);

template <typename T>
T* bind(wl_registry* registry, uint32_t name, const wl_interface* interface,
        uint32_t offered, uint32_t wanted) {
  return static_cast<T*>(wl_registry_bind(registry, name, interface,
                                          offered < wanted ? offered : wanted));
}

}  // namespace

std::unique_ptr<WaylandConnection> WaylandConnection::open() {
  if (!loadWaylandClient()) return nullptr;
  wl_log_set_handler_client(quiet);
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) return nullptr;
  std::unique_ptr<WaylandConnection> connection(new WaylandConnection(display));
  // The globals, then what the bound ones tell at once (outputs' places).
  if (!connection->roundtrip() || !connection->roundtrip()) return nullptr;
  return connection;
}

WaylandConnection::WaylandConnection(wl_display* display) : display_(display) {
  static constexpr wl_registry_listener kListener = {
      .global = global,
      .global_remove = globalRemove,
  };
  registry_ = wl_display_get_registry(display_);
  wl_registry_add_listener(registry_, &kListener, this);
}

WaylandConnection::~WaylandConnection() {
  outputs_.reset();
  if (keyboards_ != nullptr)
    zwp_virtual_keyboard_manager_v1_destroy(keyboards_);
  if (pointers_ != nullptr) zwlr_virtual_pointer_manager_v1_destroy(pointers_);
  if (inputMethods_ != nullptr)
    zwp_input_method_manager_v2_destroy(inputMethods_);
  if (seat_ != nullptr) wl_seat_destroy(seat_);
  wl_registry_destroy(registry_);
  if (usable()) wl_display_flush(display_);
  wl_display_disconnect(display_);
}

void WaylandConnection::global(void* data, wl_registry* registry, uint32_t name,
                               const char* interface, uint32_t version) {
  auto* self = static_cast<WaylandConnection*>(data);
  const std::string_view is(interface);
  if (is == wl_seat_interface.name && self->seat_ == nullptr) {
    // The first seat is the default one; of its events only the
    // capabilities matter.
    static constexpr wl_seat_listener kSeatListener = {
        .capabilities = capabilities,
        .name = [](void*, wl_seat*, const char*) {},
    };
    self->seat_ = bind<wl_seat>(registry, name, &wl_seat_interface, version, 1);
    wl_seat_add_listener(self->seat_, &kSeatListener, self);
  } else if (is == zwp_virtual_keyboard_manager_v1_interface.name &&
             self->keyboards_ == nullptr) {
    self->keyboards_ = bind<zwp_virtual_keyboard_manager_v1>(
        registry, name, &zwp_virtual_keyboard_manager_v1_interface, version, 1);
  } else if (is == zwlr_virtual_pointer_manager_v1_interface.name &&
             self->pointers_ == nullptr) {
    self->pointers_ = bind<zwlr_virtual_pointer_manager_v1>(
        registry, name, &zwlr_virtual_pointer_manager_v1_interface, version, 1);
  } else if (is == zwp_input_method_manager_v2_interface.name &&
             self->inputMethods_ == nullptr) {
    self->inputMethods_ = bind<zwp_input_method_manager_v2>(
        registry, name, &zwp_input_method_manager_v2_interface, version, 1);
  } else if (is == wl_output_interface.name) {
    self->outputs_->add(
        name,
        bind<wl_output>(registry, name, &wl_output_interface, version, 1));
  } else if (is == zxdg_output_manager_v1_interface.name) {
    self->outputs_->useManager(bind<zxdg_output_manager_v1>(
        registry, name, &zxdg_output_manager_v1_interface, version, 1));
  } else if (is == zwlr_foreign_toplevel_manager_v1_interface.name &&
             self->toplevelsName_ == 0) {
    self->toplevelsName_ = name;
    self->toplevelsVersion_ = version;
  }
  self->offered_.push_back({name, std::string(is), version});
}

void WaylandConnection::globalRemove(void* data, wl_registry*, uint32_t name) {
  auto* self = static_cast<WaylandConnection*>(data);
  std::erase_if(self->offered_,
                [name](const Offered& each) { return each.name == name; });
  self->outputs_->remove(name);
  if (name == self->toplevelsName_) self->toplevelsName_ = 0;
}

void WaylandConnection::capabilities(void* data, wl_seat*,
                                     uint32_t capabilities) {
  static_cast<WaylandConnection*>(data)->seatCapabilities_ = capabilities;
}

bool WaylandConnection::usable() {
  if (!lost_ && wl_display_get_error(display_) != 0) lost_ = true;
  return !lost_;
}

void WaylandConnection::flush() {
  while (usable()) {
    if (wl_display_flush(display_) >= 0) {
      readEvents();
      return;
    }
    if (errno != EAGAIN) {
      lost_ = true;
      return;
    }
    // The socket is full: wait until the compositor has read some of it,
    // reading what it sends meanwhile, for it may be waiting on us too.
    pollfd ready{wl_display_get_fd(display_), POLLOUT | POLLIN, 0};
    if (poll(&ready, 1, kFlushTimeoutMs) <= 0 ||
        (ready.revents & (POLLERR | POLLHUP)) != 0) {
      lost_ = true;
      return;
    }
    readEvents();
  }
}

int WaylandConnection::descriptor() {
  return usable() ? wl_display_get_fd(display_) : -1;
}

void WaylandConnection::readEvents() {
  // The compositor drops a client whose events pile up unread, and during a
  // long command it can send many (a window that retitles itself at every
  // key): whatever has arrived is read and handled now, without waiting.
  while (wl_display_prepare_read(display_) != 0) {
    if (wl_display_dispatch_pending(display_) < 0) return;
  }
  pollfd ready{wl_display_get_fd(display_), POLLIN, 0};
  if (poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN) != 0) {
    if (wl_display_read_events(display_) < 0) return;
  } else {
    wl_display_cancel_read(display_);
  }
  wl_display_dispatch_pending(display_);
}

std::optional<std::string> WaylandConnection::activatedToplevel() {
  if (toplevelsName_ == 0 || !usable()) return std::nullopt;
  WaylandToplevels toplevels(bind<zwlr_foreign_toplevel_manager_v1>(
      registry_, toplevelsName_, &zwlr_foreign_toplevel_manager_v1_interface,
      toplevelsVersion_, 3));
  // A manager lists every toplevel and its state as soon as it is bound.
  if (!roundtrip()) return std::nullopt;
  std::optional<std::string> appId = toplevels.activated();
  toplevels.stop();
  roundtrip();
  return appId;
}

void* WaylandConnection::bindGlobal(const wl_interface& interface,
                                    uint32_t version) {
  if (!usable()) return nullptr;
  for (const Offered& each : offered_) {
    if (each.interface != interface.name) continue;
    return wl_registry_bind(registry_, each.name, &interface,
                            each.version < version ? each.version : version);
  }
  return nullptr;
}

bool WaylandConnection::awaitEvents(
    std::chrono::steady_clock::time_point deadline) {
  while (usable()) {
    if (wl_display_prepare_read(display_) != 0) {
      // Events read already wait in the queue.
      if (wl_display_dispatch_pending(display_) < 0) lost_ = true;
      return usable();
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{wl_display_get_fd(display_), POLLIN, 0};
    const int polled =
        left.count() > 0 ? poll(&ready, 1, static_cast<int>(left.count())) : 0;
    if (polled < 0 && errno == EINTR) {
      wl_display_cancel_read(display_);
      continue;
    }
    if (polled <= 0) {
      wl_display_cancel_read(display_);
      return false;
    }
    if (wl_display_read_events(display_) < 0 ||
        wl_display_dispatch_pending(display_) < 0) {
      lost_ = true;
    }
    return usable();
  }
  return false;
}

bool WaylandConnection::roundtrip() {
  if (!usable()) return false;
  // wl_display_roundtrip would wait for the answer without end: the same
  // request, waited for up to a deadline.
  bool answered = false;
  static constexpr wl_callback_listener kListener = {
      .done = [](void* data, wl_callback*,
                 uint32_t) { *static_cast<bool*>(data) = true; },
  };
  wl_callback* callback = wl_display_sync(display_);
  wl_callback_add_listener(callback, &kListener, &answered);
  const auto deadline = std::chrono::steady_clock::now() + kRoundtripTimeout;
  while (!answered) {
    flush();
    if (answered || !usable()) break;
    if (!awaitEvents(deadline)) {
      // No answer in time: the compositor counts as gone, as when its
      // socket closes.
      lost_ = true;
      break;
    }
  }
  wl_callback_destroy(callback);
  return usable();
}

}  // namespace inputagent
