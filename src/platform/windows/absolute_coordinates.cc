#include "platform/windows/absolute_coordinates.h"

#include "platform/pixels.h"

namespace inputagent {

int64_t nearestPixel(double value, int origin, int extent) {
  const int64_t last = static_cast<int64_t>(origin) + extent - 1;
  if (!(value > origin)) return origin;
  if (!(value < static_cast<double>(last))) return last;
  return static_cast<int64_t>(nearestWhole(value));
}

int32_t normalisedCoordinate(int64_t pixel, int origin, int extent) {
  // The ceiling of pixel * 65536 / extent: its quotient lands on the pixel
  // itself or less than extent / 65536 past it, under half a pixel for any
  // desktop narrower than 32768 pixels.  So both a cut and a rounding give
  // the pixel.  Aiming at the pixel's middle instead sits exactly on a half
  // for every extent that divides 65536 (1024, 2048...) or shares a large
  // factor with it (1280, 1920, 2560, 3840), where a rounding Windows would
  // go one pixel on.
  const int64_t offset = pixel - origin;
  return static_cast<int32_t>((offset * 65536 + extent - 1) / extent);
}

}  // namespace inputagent
