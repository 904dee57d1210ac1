// The connection of the agent to a Wayland compositor, and the globals it
// uses there.

#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/wayland/wayland_outputs.h"
#include "platform/wayland/wayland_toplevels.h"

struct wl_display;
struct wl_interface;
struct wl_registry;
struct wl_seat;
struct zwp_virtual_keyboard_manager_v1;
struct zwlr_virtual_pointer_manager_v1;
struct zwp_input_method_manager_v2;

namespace inputagent {

class WaylandConnection {
 public:
  /// Connects to the compositor that WAYLAND_DISPLAY names and learns its
  /// globals and outputs; null when there is none to connect to.
  static std::unique_ptr<WaylandConnection> open();
  ~WaylandConnection();
  WaylandConnection(const WaylandConnection&) = delete;
  WaylandConnection& operator=(const WaylandConnection&) = delete;

  /// Whether the compositor can still be reached: false for good once the
  /// connection broke or the compositor reported a protocol error.
  bool usable();

  /// Sends every request made so far, waiting while the compositor is slow
  /// to take them, and handles the events that have arrived.
  void flush();

  /// The socket on which the compositor's events arrive; -1 once the
  /// connection is no longer usable.
  int descriptor();

  /// Reads and handles the events that have arrived, without waiting.
  void readEvents();

  /// Waits until the compositor sends something, at most until `deadline`,
  /// and handles it; false when nothing came in time or the connection is
  /// no longer usable.  Requests made meanwhile are not sent: flush() first.
  bool awaitEvents(std::chrono::steady_clock::time_point deadline);

  /// Returns once the compositor has handled every request sent so far and
  /// every event it sent meanwhile has been handled here; false when the
  /// connection is no longer usable.  A compositor that does not answer
  /// within a few seconds (stopped, wedged) counts as gone from then on, as
  /// one whose socket closed.
  bool roundtrip();

  /// Binds the first global of `interface` that the compositor offers, at
  /// its version or `version` when that is lower; null when it offers none
  /// or the connection is lost.  For the globals that one kind of
  /// compositor offers and one route uses.
  void* bindGlobal(const wl_interface& interface, uint32_t version);

  /// The first seat, and the managers of virtual keyboards and pointers;
  /// null when the compositor offers none.
  wl_seat* seat() const { return seat_; }
  zwp_virtual_keyboard_manager_v1* keyboards() const { return keyboards_; }
  zwlr_virtual_pointer_manager_v1* pointers() const { return pointers_; }
  /// The manager of input methods; null when the compositor offers none.
  zwp_input_method_manager_v2* inputMethods() const { return inputMethods_; }

  /// The seat's capabilities (WL_SEAT_CAPABILITY_* bits) as last told.
  uint32_t seatCapabilities() const { return seatCapabilities_; }

  const WaylandOutputs& outputs() const { return *outputs_; }
  /// The app_id of the toplevel that has the keyboard focus, as the
  /// compositor lists its toplevels now: nothing when none has it, when the
  /// compositor lists none, or when the connection is lost.
  std::optional<std::string> activatedToplevel();

 private:
  explicit WaylandConnection(wl_display* display);
  static void global(void* self, wl_registry* registry, uint32_t name,
                     const char* interface, uint32_t version);
  static void globalRemove(void* self, wl_registry* registry, uint32_t name);
  static void capabilities(void* self, wl_seat* seat, uint32_t capabilities);

  wl_display* display_;
  wl_registry* registry_ = nullptr;
  bool lost_ = false;
  wl_seat* seat_ = nullptr;
  zwp_virtual_keyboard_manager_v1* keyboards_ = nullptr;
  zwlr_virtual_pointer_manager_v1* pointers_ = nullptr;
  zwp_input_method_manager_v2* inputMethods_ = nullptr;
  uint32_t seatCapabilities_ = 0;
  // Proxies of the connection: released before it closes.
  std::unique_ptr<WaylandOutputs> outputs_ = std::make_unique<WaylandOutputs>();
  // The foreign toplevel manager's global, bound for each query only.
  uint32_t toplevelsName_ = 0;
  uint32_t toplevelsVersion_ = 0;
  // Every global offered, for bindGlobal().
  struct Offered {
    uint32_t name;
    std::string interface;
    uint32_t version;
  };
  std::vector<Offered> offered_;
};

}  // namespace inputagent
