#include "platform/kde/kwin_fake_input.h"

#include <wayland-client.h>

#include <cstdlib>

#include "fake-input-client-protocol.h"
#include "platform/wayland/wayland_connection.h"

namespace inputagent {

namespace {

// Keys and absolute moves came with version 4.
constexpr uint32_t kVersion = 4;

// What one notch of a wheel scrolls, in the units of wl_pointer.axis: the
// value a mouse wheel's notch has under libinput.
constexpr double kNotch = 15;

uint32_t state(KeyDirection direction) {
  return direction == KeyDirection::kDown ? WL_POINTER_BUTTON_STATE_PRESSED
                                          : WL_POINTER_BUTTON_STATE_RELEASED;
}

}  // namespace

KwinFakeInput::KwinFakeInput(WaylandConnection& connection)
    : connection_(connection) {
  input_ = static_cast<org_kde_kwin_fake_input*>(
      connection_.bindGlobal(org_kde_kwin_fake_input_interface, kVersion));
  if (input_ == nullptr) return;
  if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(input_)) < kVersion) {
    org_kde_kwin_fake_input_destroy(input_);
    input_ = nullptr;
    return;
  }
  // Without this, KWin drops every event in silence.
  org_kde_kwin_fake_input_authenticate(input_, "inputagent",
                                       "synthesised input for automation");
}

KwinFakeInput::~KwinFakeInput() {
  // The device has no destructor request: it goes with the connection.
  if (input_ != nullptr) org_kde_kwin_fake_input_destroy(input_);
}

void KwinFakeInput::moveTo(CGPoint pixel) {
  if (input_ == nullptr) return;
  org_kde_kwin_fake_input_pointer_motion_absolute(
      input_, wl_fixed_from_double(pixel.x), wl_fixed_from_double(pixel.y));
  connection_.flush();
}

void KwinFakeInput::button(uint32_t code, KeyDirection direction) {
  if (input_ == nullptr) return;
  org_kde_kwin_fake_input_button(input_, code, state(direction));
  connection_.flush();
}

void KwinFakeInput::scroll(Axis axis, int32_t steps) {
  if (input_ == nullptr || steps == 0) return;
  const uint32_t which = axis == Axis::kVertical
                             ? WL_POINTER_AXIS_VERTICAL_SCROLL
                             : WL_POINTER_AXIS_HORIZONTAL_SCROLL;
  const double value = steps > 0 ? kNotch : -kNotch;
  const int64_t count = std::abs(static_cast<int64_t>(steps));
  for (int64_t i = 0; i < count; ++i) {
    org_kde_kwin_fake_input_axis(input_, which, wl_fixed_from_double(value));
    connection_.flush();
  }
}

void KwinFakeInput::key(EvdevCode code, KeyDirection direction) {
  if (input_ == nullptr) return;
  org_kde_kwin_fake_input_keyboard_key(input_, code, state(direction));
  connection_.flush();
}

}  // namespace inputagent
