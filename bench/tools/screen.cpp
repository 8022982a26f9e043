// Watches the X screen from outside the programs under test, so that both
// sides of a comparison are observed the same way and neither carries a
// probe of ours.
//
//   bench_screen wait-wm
//       Returns once a window manager runs on $DISPLAY (10 s at most).
//   bench_screen watch PAINT [THEN]
//       Prints "ready" once the screen shows no PAINT colour (RRGGBB), then
//       "paint <ns>" at the first poll where the page's background covers a
//       stretch of the screen, then, if THEN is given, "then <ns>" once that
//       colour covers an area too. <ns> is CLOCK_MONOTONIC, the clock that
//       the driver reads when it starts the program. Prints "timeout" after
//       60 s without.
//
// Why pixels: the first paint that matters is the one a user sees, and
// WebKit composites in another process, so no signal in the program says
// when its frame reached the screen. The page's background (#0a0a0a) is a
// colour that nothing else on the screen has before the page is drawn: the
// bare X root, the window manager's frame and GTK's white window and view.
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

int watch(Display* dpy, const Rgb& paint, const Rgb* then) {
  const Window root = DefaultRootWindow(dpy);
  const int width = DisplayWidth(dpy, DefaultScreen(dpy));
  const int height = DisplayHeight(dpy, DefaultScreen(dpy));
  // Three rows across the middle of the screen find a window wherever the
  // window manager put it; a page background painted at all covers
  // hundreds of their pixels at once.
  const std::vector<int> paint_rows{height / 4, height / 2, height * 3 / 4};
  constexpr long kPaintPixels = 200;
  std::vector<int> area_rows;
  for (int y = 12; y < height; y += 24) area_rows.push_back(y);
  constexpr long kAreaPixels = 1000;

  const long long deadline = now_ns() + 60'000'000'000LL;
  // The previous program's window must be gone before this run counts.
  while (count_on_rows(dpy, root, width, paint_rows, paint) >= kPaintPixels) {
    if (now_ns() > deadline) return std::puts("timeout"), 1;
    sleep_ms(10);
  }
  std::puts("ready");
  std::fflush(stdout);

  // A poll every 4 ms: fine enough against a start-up of about a second,
  // and light (three one-row reads) on a machine with two cores.
  for (;;) {
    const long long at = now_ns();
    if (count_on_rows(dpy, root, width, paint_rows, paint) >= kPaintPixels) {
      std::printf("paint %lld\n", at);
      std::fflush(stdout);
      break;
    }
    if (at > deadline) return std::puts("timeout"), 1;
    sleep_ms(4);
  }
  if (then == nullptr) return 0;
  for (;;) {
    const long long at = now_ns();
    if (count_on_rows(dpy, root, width, area_rows, *then) >= kAreaPixels) {
      std::printf("then %lld\n", at);
      std::fflush(stdout);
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
  if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "watch") == 0) {
    const Rgb paint = parse_rgb(argv[2]);
    const Rgb then = argc == 4 ? parse_rgb(argv[3]) : Rgb{};
    return watch(dpy, paint, argc == 4 ? &then : nullptr);
  }
  std::fprintf(stderr, "usage: bench_screen wait-wm | watch RRGGBB [RRGGBB]\n");
  return 2;
}
