#include "pulse_connection.h"

#include "platform/thread_priority.h"

namespace qm::platform::audio::pulse {
namespace {

constexpr char kApplicationName[] = "Quillmoor";

void on_context_state(pa_context*, void* userdata) {
  // Connecting and every pending wait look at the new state.
  static_cast<const Connection*>(userdata)->signal();
}

}  // namespace

LayerResult<std::shared_ptr<Connection>> Connection::open() {
  std::shared_ptr<Connection> connection(new Connection);
  connection->loop_ = pa_threaded_mainloop_new();
  if (!connection->loop_) return layer_error("PulseAudio: main loop could not be created");
  connection->context_ =
      pa_context_new(pa_threaded_mainloop_get_api(connection->loop_), kApplicationName);
  if (!connection->context_) return layer_error("PulseAudio: context could not be created");
  pa_context_set_state_callback(connection->context_, on_context_state, connection.get());
  // No autospawn: listing the devices must not start a sound server behind the user's back.
  if (pa_context_connect(connection->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    return connection->last_error();
  }
  if (pa_threaded_mainloop_start(connection->loop_) < 0) {
    return layer_error("PulseAudio: main loop thread could not be started");
  }
  MainLoopLock lock(*connection);
  // The loop thread runs the stream callbacks: refills that come late are gaps in the sound.
  // Queued under the lock: the loop thread could otherwise run and free the one-shot event
  // between libpulse creating it and giving it its destructor.
  pa_threaded_mainloop_once_unlocked(
      connection->loop_,
      [](pa_threaded_mainloop*, void*) { static_cast<void>(request_realtime()); }, nullptr);
  for (;;) {
    const pa_context_state_t state = pa_context_get_state(connection->context_);
    if (state == PA_CONTEXT_READY) break;
    if (!PA_CONTEXT_IS_GOOD(state)) return connection->last_error();
    pa_threaded_mainloop_wait(connection->loop_);
  }
  return connection;
}

Connection::~Connection() {
  // The loop thread stops first, so nothing runs callbacks while the context goes away.
  if (loop_) pa_threaded_mainloop_stop(loop_);
  if (context_) {
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
  }
  if (loop_) pa_threaded_mainloop_free(loop_);
}

LayerError Connection::last_error() const {
  return layer_error(pa_strerror(pa_context_errno(context_)));
}

bool Connection::wait(pa_operation* op) const {
  if (!op) return false;
  while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(loop_);
  const bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
  pa_operation_unref(op);
  return done;
}

}  // namespace qm::platform::audio::pulse
