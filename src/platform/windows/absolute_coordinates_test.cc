#include "platform/windows/absolute_coordinates.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace inputagent {
namespace {

// How Windows may take an absolute coordinate back to a pixel: its quotient
// cut down, or rounded to nearest.  Which one a given version does is not
// documented, so every coordinate must land right under both.
enum class Rounding { kDown, kNearest };

int64_t pixelOf(int32_t coordinate, int origin, int extent, Rounding rounding) {
  const int64_t scaled = int64_t{coordinate} * extent;
  const int64_t bias = rounding == Rounding::kNearest ? 32768 : 0;
  return origin + (scaled + bias) / 65536;
}

void expectEveryPixelLands(int origin, int extent) {
  for (int64_t pixel = origin; pixel < int64_t{origin} + extent; ++pixel) {
    const int32_t coordinate = normalisedCoordinate(pixel, origin, extent);
    ASSERT_GE(coordinate, 0) << extent << " " << pixel;
    ASSERT_LE(coordinate, 65535) << extent << " " << pixel;
    for (Rounding rounding : {Rounding::kDown, Rounding::kNearest}) {
      ASSERT_EQ(pixelOf(coordinate, origin, extent, rounding), pixel)
          << "extent " << extent << ", origin " << origin << ", rounding "
          << (rounding == Rounding::kDown ? "down" : "nearest");
    }
  }
}

TEST(AbsoluteCoordinatesTest, EveryPixelLandsUnderEitherRounding) {
  // The common widths and heights, whose pixel middles fall exactly on a
  // half, single and combined monitors, and desktops that start left of or
  // above the primary monitor.
  for (int extent : {1024, 1280, 1366, 1440, 1600, 1920, 2048, 2560,
                     3840, 4096, 5120, 7680, 768,  800,  900,  1050,
                     1080, 1200, 1440, 1600, 2160, 4320, 1111, 777}) {
    SCOPED_TRACE(extent);
    expectEveryPixelLands(0, extent);
    expectEveryPixelLands(-extent / 2, extent);
    expectEveryPixelLands(-1920, extent + 1920);
  }
  // Every extent up to 4096 pixels.
  for (int extent = 1; extent <= 4096; ++extent)
    expectEveryPixelLands(0, extent);
}

TEST(AbsoluteCoordinatesTest, ThePixelMiddleWouldMissUnderRounding) {
  // What the ceiling form guards against: at 1024 pixels, aiming at the
  // middle of pixel 1 gives coordinate 96, exactly pixel 1.5, which a
  // rounding Windows takes to pixel 2.
  const int64_t middle = (int64_t{1} * 65536 + 32768) / 1024;
  EXPECT_EQ(pixelOf(static_cast<int32_t>(middle), 0, 1024, Rounding::kNearest),
            2);
  EXPECT_EQ(normalisedCoordinate(1, 0, 1024), 64);
  EXPECT_EQ(normalisedCoordinate(0, 0, 1920), 0);
  EXPECT_EQ(normalisedCoordinate(-5, -5, 100), 0);
}

TEST(AbsoluteCoordinatesTest, PointsGoToTheNearestPixelOnTheDesktop) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double value;
    int origin;
    int extent;
    int64_t pixel;
  } cases[] = {
      {100.4, 0, 1111, 100},
      {100.5, 0, 1111, 101},
      {200.6, 0, 777, 201},
      {-1, 0, 1111, 0},
      {1e12, 0, 777, 776},
      {-inf, 0, 1111, 0},
      {inf, 0, 777, 776},
      {nan, 0, 1111, 0},
      {-1280.4, -1280, 3200, -1280},
      {-640.5, -1280, 3200, -641},
      {1919.6, -1280, 3200, 1919},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(nearestPixel(c.value, c.origin, c.extent), c.pixel);
  }
}

}  // namespace
}  // namespace inputagent
