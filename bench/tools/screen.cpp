// Watches the X screen from outside the programs under test, the same way
// for both sides of a comparison: when a screen of theirs appears.
//
//   bench_screen wait-wm
//       Returns once a window manager runs on $DISPLAY (10 s at most).
//   bench_screen watch RRGGBB
//       Prints "seen <ns>" at the first poll (every 20 ms) in which that
//       colour covers an area of the screen (1000 pixels of rows 24 pixels
//       apart), or "timeout" after 60 s. <ns> is CLOCK_MONOTONIC, the clock
//       the driver reads when it starts the program.
//
// The driver starts each program on a fresh display, so nothing of an
// earlier run is on the screen. It tells the local page's offline panel by
// its card (#161616) and the stand-in site by its background (#1e5aa0):
// colours that neither the window manager, GTK nor the shell's window
// background (#0a0a0a) ever show.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

long long now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1'000'000'000LL + ts.tv_nsec;
}

void sleep_ms(int ms) { usleep(static_cast<useconds_t>(ms) * 1000); }

struct Rgb {
  int r, g, b;
};

Rgb parse_rgb(const char* text) {
  const unsigned long value = std::strtoul(text, nullptr, 16);
  return {static_cast<int>((value >> 16) & 0xff), static_cast<int>((value >> 8) & 0xff),
          static_cast<int>(value & 0xff)};
}

// Within a few steps per channel: the same colour through any renderer.
bool near(unsigned long pixel, const Rgb& c) {
  const int r = static_cast<int>((pixel >> 16) & 0xff), g = static_cast<int>((pixel >> 8) & 0xff),
            b = static_cast<int>(pixel & 0xff);
  return std::abs(r - c.r) <= 3 && std::abs(g - c.g) <= 3 && std::abs(b - c.b) <= 3;
}

// How many pixels of colour `c` lie on the given screen rows.
long count_on_rows(Display* dpy, Window root, int width, const std::vector<int>& rows, const Rgb& c) {
  long count = 0;
  for (const int y : rows) {
    XImage* image = XGetImage(dpy, root, 0, y, static_cast<unsigned>(width), 1, AllPlanes, ZPixmap);
    if (image == nullptr) continue;
    for (int x = 0; x < width; ++x) count += near(XGetPixel(image, x, 0), c) ? 1 : 0;
    XDestroyImage(image);
  }
  return count;
}

int wait_wm(Display* dpy) {
  const Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
  for (int i = 0; i < 1000; ++i) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(dpy, DefaultRootWindow(dpy), check, 0, 1, False, XA_WINDOW, &type,
                                          &format, &items, &after, &data);
    if (data) XFree(data);
    if (status == Success && items == 1) return 0;
    sleep_ms(10);
  }
  std::puts("timeout");
  return 1;
}

int watch(Display* dpy, const Rgb& colour) {
  const Window root = DefaultRootWindow(dpy);
  const int width = DisplayWidth(dpy, DefaultScreen(dpy));
  const int height = DisplayHeight(dpy, DefaultScreen(dpy));
  std::vector<int> rows;
  for (int y = 12; y < height; y += 24) rows.push_back(y);
  constexpr long kAreaPixels = 1000;

  const long long deadline = now_ns() + 60'000'000'000LL;
  for (;;) {
    const long long at = now_ns();
    if (count_on_rows(dpy, root, width, rows, colour) >= kAreaPixels) {
      std::printf("seen %lld\n", at);
      return 0;
    }
    if (at > deadline) return std::puts("timeout"), 1;
    sleep_ms(20);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Display* dpy = XOpenDisplay(nullptr);
  if (dpy == nullptr) {
    std::fprintf(stderr, "bench_screen: cannot open the display\n");
    return 2;
  }
  if (argc == 2 && std::strcmp(argv[1], "wait-wm") == 0) return wait_wm(dpy);
  if (argc == 3 && std::strcmp(argv[1], "watch") == 0) return watch(dpy, parse_rgb(argv[2]));
  std::fprintf(stderr, "usage: bench_screen wait-wm | watch RRGGBB\n");
  return 2;
}
