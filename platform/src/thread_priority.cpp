#include "platform/thread_priority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qm::platform {
namespace {

// Low among real-time priorities: above every ordinary thread, below the kernel's own and a
// sound server's, which run at higher ones.
constexpr int kRealtimePriority = 5;
// What PulseAudio itself takes when it cannot have real-time scheduling.
constexpr int kRaisedNice = -11;

}  // namespace

const char* describe(ThreadPriority priority) noexcept {
  switch (priority) {
    case ThreadPriority::realtime:
      return "SCHED_FIFO";
    case ThreadPriority::raised:
      return "nice -11";
    case ThreadPriority::normal:
      return "normal";
  }
  return "normal";
}

ThreadPriority request_realtime() noexcept {
  const sched_param param{kRealtimePriority};
  if (pthread_setschedparam(pthread_self(), SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0) {
    return ThreadPriority::realtime;
  }
  // On Linux a nice value belongs to the thread whose id is given.
  const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
  if (::setpriority(PRIO_PROCESS, thread, kRaisedNice) == 0) return ThreadPriority::raised;
  return ThreadPriority::normal;
}

}  // namespace qm::platform
