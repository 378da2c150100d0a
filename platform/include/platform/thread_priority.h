#pragma once

namespace qm::platform {

// What the system granted a thread that asked to run ahead of ordinary work.
enum class ThreadPriority {
  realtime,  // SCHED_FIFO
  raised,    // a negative nice value
  normal,    // nothing was allowed
};

[[nodiscard]] const char* describe(ThreadPriority priority) noexcept;

// Asks for the calling thread to be scheduled before ordinary work: first-in-first-out real-time
// scheduling where the system permits it (root, CAP_SYS_NICE or an RLIMIT_RTPRIO), else a nice
// value of -11, else nothing. Never fails loudly: a thread that gets nothing runs as before.
// Children started later do not inherit it. For threads that wake briefly and often, never for
// ones that may spin: the kernel lets real-time threads starve everything else.
ThreadPriority request_realtime() noexcept;

}  // namespace qm::platform
