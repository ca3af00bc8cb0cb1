// Counts the frames that reach the screen: the X server's damage reports on the root window,
// those within 2 ms of each other taken as one frame. lumicrate-frame-counter SECONDS prints,
// when the time is up, the milliseconds between frames, one a line. Animation frames in the page
// are no such count: without compositing they run ahead of what is drawn.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: lumicrate-frame-counter SECONDS\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  int event_base = 0;
  int error_base = 0;
  if (XDamageQueryExtension(display, &event_base, &error_base) == 0) {
    std::fprintf(stderr, "the X server has no DAMAGE extension\n");
    return 1;
  }
  const Damage damage = XDamageCreate(display, DefaultRootWindow(display), XDamageReportNonEmpty);
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::duration<double>(std::atof(argv[1]));
  std::vector<double> frames;
  const auto start = Clock::now();
  pollfd connection{ConnectionNumber(display), POLLIN, 0};
  std::printf("ready\n");
  std::fflush(stdout);
  while (Clock::now() < end) {
    XDamageSubtract(display, damage, None, None);
    XFlush(display);
    if (XPending(display) == 0) poll(&connection, 1, 5);
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type != event_base + XDamageNotify) continue;
      const double at = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      if (frames.empty() || at - frames.back() > 2.0) frames.push_back(at);
    }
  }
  for (size_t i = 1; i < frames.size(); ++i) std::printf("%.2f\n", frames[i] - frames[i - 1]);
  XDamageDestroy(display, damage);
  XCloseDisplay(display);
  return 0;
}
