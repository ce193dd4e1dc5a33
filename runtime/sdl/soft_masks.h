// Pictures made on the CPU for the renderer: anti-aliased shape masks, glow halos and pictures
// shrunk to the size they are shown at.
#pragma once

#include "runtime/geometry.h"
#include "runtime/picture/picture.h"

namespace rt::sdl {

// A white picture whose alpha is the coverage of a rounded rectangle (a circle when the
// radius is half the side of a square) lying `inset` pixels inside the picture's edges. The
// edge fades over `feather` pixels (1: plain anti-aliasing); coverage is multiplied by
// `gain` and clamped, which is how a halo gets its strength.
struct MaskSpec {
  int width = 0;
  int height = 0;
  double radius = 0;
  double inset = 0;
  double feather = 1;
  double gain = 1;
  bool operator<(const MaskSpec& o) const;
};
PicturePtr roundedRectMask(const MaskSpec& spec);

// The outer glow of a picture: its alpha blurred by blurX x blurY pixels (box blurs repeated
// `passes` times), times strength, in the glow colour. The result is `margin` pixels larger
// than the source on every side, so it is drawn at the source's place moved out by margin.
struct GlowSpec {
  Color color = 0xFFFFFF;
  double alpha = 1;
  int blurX = 2;
  int blurY = 2;
  double strength = 1;
  int passes = 1;
  int margin() const;
  bool operator<(const GlowSpec& o) const;
};
PicturePtr glowHalo(const Picture& source, const GlowSpec& spec);

// The picture shrunk to width x height (each no larger than the source's), every pixel the
// mean of the source's pixels it stands for, weighted by their alpha.
PicturePtr shrunkPicture(const Picture& source, int width, int height);

}  // namespace rt::sdl
