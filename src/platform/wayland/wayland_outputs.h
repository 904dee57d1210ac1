// The outputs of a Wayland compositor and the box of the layout they span.

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/platform.h"

struct wl_output;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;

namespace inputagent {

/// A rectangle of the compositor's layout, in its own coordinates.
struct LayoutBox {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

/// The pixel of `box` nearest `point`: each coordinate rounded to the
/// nearest whole number and kept within the box (NaN counts as its start).
CGPoint nearestPixelWithin(CGPoint point, const LayoutBox& box);

/// Follows the outputs' places and sizes in the layout: the logical ones of
/// xdg-output when the compositor offers it, else the position and current
/// mode of wl_output.
class WaylandOutputs {
 public:
  WaylandOutputs();
  ~WaylandOutputs();
  WaylandOutputs(const WaylandOutputs&) = delete;
  WaylandOutputs& operator=(const WaylandOutputs&) = delete;

  /// Takes the output bound from global `name`.
  void add(uint32_t name, wl_output* output);
  /// Forgets the output of global `name`, if it is one.
  void remove(uint32_t name);
  /// Takes the xdg-output manager; outputs known and to come are described
  /// through it.
  void useManager(zxdg_output_manager_v1* manager);

  /// The smallest box holding every output; nothing without an output.
  std::optional<LayoutBox> bounds() const;

 private:
  struct Output;
  static void describe(Output& output, zxdg_output_manager_v1* manager);

  zxdg_output_manager_v1* manager_ = nullptr;
  std::vector<std::unique_ptr<Output>> outputs_;
};

}  // namespace inputagent
