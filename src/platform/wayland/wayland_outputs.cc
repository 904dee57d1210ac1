#include "platform/wayland/wayland_outputs.h"

#include <wayland-client.h>

#include <algorithm>

#include "platform/pixels.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace inputagent {

namespace {

double pixelWithin(double value, int32_t start, int32_t size) {
  const double offset = nearestWhole(value) - start;
  if (!(offset > 0)) return start;
  return start + std::min(offset, static_cast<double>(size - 1));
}

}  // namespace

CGPoint nearestPixelWithin(CGPoint point, const LayoutBox& box) {
  return {pixelWithin(point.x, box.x, box.width),
          pixelWithin(point.y, box.y, box.height)};
}

struct WaylandOutputs::Output {
  uint32_t name = 0;
  wl_output* output = nullptr;
  zxdg_output_v1* described = nullptr;
  // From wl_output: its position, and the size of its current mode.
  LayoutBox core;
  // From xdg-output, which sends its values in pieces applied together at
  // done: the place in the layout, scaled and transformed.
  std::optional<LayoutBox> logical;
  LayoutBox pending;

  const LayoutBox& box() const { return logical ? *logical : core; }

  ~Output() {
    if (described != nullptr) zxdg_output_v1_destroy(described);
    wl_output_destroy(output);
  }
};

namespace {

void geometry(void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t,
              int32_t, const char*, const char*, int32_t) {
  auto* box = static_cast<LayoutBox*>(data);
  box->x = x;
  box->y = y;
}

void mode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height,
          int32_t) {
  if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
  auto* box = static_cast<LayoutBox*>(data);
  box->width = width;
  box->height = height;
}

constexpr wl_output_listener kOutputListener = {
    .geometry = geometry,
    .mode = mode,
    // Bound at version 1, but some compositors send later events too: a
    // missing handler would abort in libwayland.
    .done = [](void*, wl_output*) {},
    .scale = [](void*, wl_output*, int32_t) {},
    .name = [](void*, wl_output*, const char*) {},
    .description = [](void*, wl_output*, const char*) {},
};

}  // namespace

WaylandOutputs::WaylandOutputs() = default;
WaylandOutputs::~WaylandOutputs() {
  outputs_.clear();
  if (manager_ != nullptr) zxdg_output_manager_v1_destroy(manager_);
}

void WaylandOutputs::describe(Output& output, zxdg_output_manager_v1* manager) {
  static constexpr zxdg_output_v1_listener kListener = {
      .logical_position =
          [](void* data, zxdg_output_v1*, int32_t x, int32_t y) {
            auto* o = static_cast<Output*>(data);
            o->pending.x = x;
            o->pending.y = y;
          },
      .logical_size =
          [](void* data, zxdg_output_v1*, int32_t width, int32_t height) {
            auto* o = static_cast<Output*>(data);
            o->pending.width = width;
            o->pending.height = height;
          },
      .done =
          [](void* data, zxdg_output_v1*) {
            auto* o = static_cast<Output*>(data);
            o->logical = o->pending;
          },
      .name = [](void*, zxdg_output_v1*, const char*) {},
      .description = [](void*, zxdg_output_v1*, const char*) {},
  };
  output.described =
      zxdg_output_manager_v1_get_xdg_output(manager, output.output);
  zxdg_output_v1_add_listener(output.described, &kListener, &output);
}

void WaylandOutputs::add(uint32_t name, wl_output* output) {
  auto made = std::make_unique<Output>();
  made->name = name;
  made->output = output;
  wl_output_add_listener(output, &kOutputListener, &made->core);
  if (manager_ != nullptr) describe(*made, manager_);
  outputs_.push_back(std::move(made));
}

void WaylandOutputs::remove(uint32_t name) {
  std::erase_if(outputs_, [name](const auto& o) { return o->name == name; });
}

void WaylandOutputs::useManager(zxdg_output_manager_v1* manager) {
  manager_ = manager;
  for (auto& output : outputs_) {
    if (output->described == nullptr) describe(*output, manager);
  }
}

std::optional<LayoutBox> WaylandOutputs::bounds() const {
  std::optional<LayoutBox> all;
  for (const auto& output : outputs_) {
    const LayoutBox& b = output->box();
    if (b.width <= 0 || b.height <= 0) continue;
    if (!all) {
      all = b;
      continue;
    }
    const int64_t right =
        std::max<int64_t>(int64_t{all->x} + all->width, int64_t{b.x} + b.width);
    const int64_t bottom = std::max<int64_t>(int64_t{all->y} + all->height,
                                             int64_t{b.y} + b.height);
    all->x = std::min(all->x, b.x);
    all->y = std::min(all->y, b.y);
    all->width = static_cast<int32_t>(right - all->x);
    all->height = static_cast<int32_t>(bottom - all->y);
  }
  return all;
}

}  // namespace inputagent
