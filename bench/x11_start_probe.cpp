// Starts a program on the X server of $DISPLAY and reports, in milliseconds from just before
// the exec, when its first top-level window was mapped and when the server first saw drawing
// on it, then its memory a set time after the start. The program is ended after that.
// Usage: x11_start_probe <seconds until the memory is read> <program> [arguments...]
// Prints one line: "<mapped ms> <drawn ms> <resident KiB> <CPU ms> <proportional KiB>" (-1 for
// what never happened); the CPU time is the program's own, user and system, until it was ended,
// and the proportional set (PSS) counts each shared page in part.
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace {

double now_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The "<field>:" line of one of the process's /proc files, in KiB.
long memory_kib(pid_t pid, const char* file, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/" + file);
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field + ":", 0) == 0) {
      return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    }
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <seconds> <program> [arguments...]\n", argv[0]);
    return 2;
  }
  const double settle_ms = std::atof(argv[1]) * 1e3;
  xcb_connection_t* x = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(x) != 0) {
    std::fprintf(stderr, "no X server on $DISPLAY\n");
    return 2;
  }
  const xcb_query_extension_reply_t* damage = xcb_get_extension_data(x, &xcb_damage_id);
  if (damage == nullptr || damage->present == 0) {
    std::fprintf(stderr, "the X server has no DAMAGE extension\n");
    return 2;
  }
  std::free(xcb_damage_query_version_reply(
      x, xcb_damage_query_version(x, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION), nullptr));
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
  const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &mask);
  // Drawing into any window shows as damage of the root: no window of the program can be
  // painted before this watch exists, however early it draws.
  const xcb_damage_damage_t watch = xcb_generate_id(x);
  xcb_damage_create(x, watch, root, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
  std::free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));

  const double start = now_ms();
  const pid_t child = fork();
  if (child == 0) {
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  double mapped = -1;
  double drawn = -1;
  const double deadline = start + settle_ms;
  while (now_ms() < deadline) {
    pollfd fd{xcb_get_file_descriptor(x), POLLIN, 0};
    (void)poll(&fd, 1, static_cast<int>(deadline - now_ms()) + 1);
    while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
      const double at = now_ms() - start;
      const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
      const int type = event->response_type & 0x7F;
      if (type == XCB_MAP_NOTIFY && mapped < 0) {
        mapped = at;
      } else if (type == damage->first_event + XCB_DAMAGE_NOTIFY && mapped >= 0 && drawn < 0) {
        // A window without a background is not drawn by the server on mapping: the first
        // damage after the map is the program's first frame reaching the screen.
        drawn = at;
      }
    }
    if (xcb_connection_has_error(x) != 0) break;
  }
  const long rss = memory_kib(child, "status", "VmRSS");
  const long pss = memory_kib(child, "smaps_rollup", "Pss");
  kill(child, SIGTERM);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  xcb_disconnect(x);
  const auto ms = [](timeval t) { return static_cast<double>(t.tv_sec) * 1e3 + t.tv_usec / 1e3; };
  std::printf("%.1f %.1f %ld %.1f %ld\n", mapped, drawn, rss,
              ms(usage.ru_utime) + ms(usage.ru_stime), pss);
  return 0;
}
