// Contrast between a text's colour and what is behind it, as the usual
// readability rules measure it (relative luminance in sRGB, ratios from
// 1:1 to 21:1), and the colour nearest to a wanted one that still reads.
// Pure functions, any thread.
#pragma once

namespace shell::backend::gtk {

// An opaque colour, each channel from 0 to 1.
struct Rgb {
  double red = 0, green = 0, blue = 0;
};

// Body text needs at least this much against its background.
inline constexpr double kReadableContrast = 4.5;

double relative_luminance(Rgb colour);

// (lighter + 0.05) / (darker + 0.05): 1 for equal luminance, 21 for black on
// white, the same whichever way round.
double contrast_ratio(Rgb a, Rgb b);

// `a` moved `towards` `b` by that share (0 keeps `a`, 1 gives `b`).
Rgb mix(Rgb a, Rgb b, double towards);

// `wanted` itself when it reads at `minimum` on `background`; otherwise the
// first colour on the way from `wanted` to `text` (the background's own
// text colour, which reads) that does, so that a theme's dim or error
// colour keeps as much of its look as readability allows. `text` itself
// when even it does not.
Rgb readable_colour(Rgb wanted, Rgb text, Rgb background, double minimum = kReadableContrast);

}  // namespace shell::backend::gtk
