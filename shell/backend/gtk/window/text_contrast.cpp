#include "window/text_contrast.h"

#include <cmath>

namespace shell::backend::gtk {
namespace {

double linear(double channel) {
  return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// Fine enough that the result overshoots the minimum by little.
constexpr int kSteps = 100;

}  // namespace

double relative_luminance(Rgb colour) {
  return 0.2126 * linear(colour.red) + 0.7152 * linear(colour.green) + 0.0722 * linear(colour.blue);
}

double contrast_ratio(Rgb a, Rgb b) {
  const double la = relative_luminance(a), lb = relative_luminance(b);
  return (std::fmax(la, lb) + 0.05) / (std::fmin(la, lb) + 0.05);
}

Rgb mix(Rgb a, Rgb b, double towards) {
  auto channel = [towards](double from, double to) { return from + (to - from) * towards; };
  return {channel(a.red, b.red), channel(a.green, b.green), channel(a.blue, b.blue)};
}

Rgb readable_colour(Rgb wanted, Rgb text, Rgb background, double minimum) {
  for (int step = 0; step <= kSteps; ++step) {
    const Rgb candidate = mix(wanted, text, static_cast<double>(step) / kSteps);
    if (contrast_ratio(candidate, background) >= minimum) return candidate;
  }
  return text;
}

}  // namespace shell::backend::gtk
