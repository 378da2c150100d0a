/*
 * Runs the client from command line to exit on the UI thread. It resolves and locks the data
 * folder, or passes the invite to the instance that holds it, then loads the identity and profile
 * and builds a Session holding the window, the volume and onboarding helpers, the runtime and the
 * network worker. The worker is held back by a one-shot start signal that carries the nickname; it
 * is sent at once when onboarding is done, otherwise by Onboarding. Window handlers reach the
 * worker through a bounded command queue and hold only weak window handles. After the event loop,
 * shut_down tears things down in order and may import a prepared backup and relaunch the program.
 */
#include "client/src/startup/app.h"

#include <QApplication>
#include <QByteArray>
#include <QGuiApplication>
#include <QIcon>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <iostream>
#include <limits>

#include "client/build_config.h"
#include "client/src/audio/audio_devices.h"
#include "client/src/audio/microphone_test.h"
#include "client/src/audio/pulse_audio_device_lister.h"
#include "client/src/network/login.h"
#include "client/src/network/worker.h"
#include "client/src/network/worker_start.h"
#include "client/src/profile/backup_actions.h"
#include "client/src/profile/onboarding.h"
#include "client/src/profile/profile_view.h"
#include "client/src/startup/command_line.h"
#include "client/src/startup/dialog_tour.h"
#include "client/src/startup/hand_over.h"
#include "client/src/startup/invite_link.h"
#include "client/src/startup/ui_toolkit.h"
#include "client/src/updater/update_actions.h"
#include "client/src/voice/media_stack.h"
#include "client/src/voice/volume_saves.h"
#include "client/src/window/commands.h"
#include "client/src/window/window_state.h"
#include "client/ui/window/logo.h"
#include "client/ui/window/tray.h"
#include "identity/backup.h"
#include "identity/identity_file.h"
#include "platform/data_protection.h"
#include "platform/errc.h"
#include "platform/files.h"
#include "platform/process.h"
#include "runtime/clock.h"
#include "ui/a11y/accessible_bridge.h"
#include "ui/anim/ticker.h"
#include "ui/input/qt_clipboard.h"
#include "ui/render/window.h"
#include "ui/text/qt_text_measurer.h"
#include "ui/widgets/qt_credits.h"

namespace qm::client {
namespace {

namespace fs = std::filesystem;
using Failure = boost::system::result<void, RunError>;

// Interval of the timer that reads files other instances left in the hand-over inbox.
constexpr std::chrono::seconds kHandOverPoll{2};
// Wait after start-up before the --snapshot option saves the window image and quits.
constexpr std::chrono::seconds kSnapshotDelay{3};
// How long shut_down waits for the worker to end after Shutdown before aborting it.
constexpr std::chrono::seconds kWorkerShutdownWait{5};
// Second wait after an abort, and also the bound on the runtime's own shutdown.
constexpr std::chrono::seconds kRuntimeShutdownWait{2};
// Time each dialog stays open during the --tour-dialogs-after tour.
constexpr std::chrono::milliseconds kDialogTourDwell{150};

// Wraps text as a start-up error; account_restored stays false, since only shut_down reports a
// restored account.
Failure fail(std::string text) { return Failure(boost::system::in_place_error, RunError{text}); }

// Picks the folder in fixed order: the --data-dir value, then the environment variable, then the
// platform's local data folder with two subfolders. A --data-dir given as the last argument is an
// error, not a fall-through to the other sources.
boost::system::result<fs::path, std::string> choose_data_folder(const CommandLine& line) {
  using Folder = boost::system::result<fs::path, std::string>;
  if (auto value = line.value_of("--data-dir", "Missing --data-dir value")) {
    if (!*value) return Folder(boost::system::in_place_error, value->error());
    return Folder(boost::system::in_place_value, fs::path(**value));
  }
  if (auto folder = platform::environment_variable("QUILLMOOR_DATA_DIR")) {
    return Folder(boost::system::in_place_value, fs::path(*folder));
  }
  auto local = platform::local_data_folder();
  if (!local) return Folder(boost::system::in_place_error, "LOCALAPPDATA is missing");
  return Folder(boost::system::in_place_value, *local / "Quillmoor" / "data");
}

// Does nothing when no application object exists.
void quit_event_loop() {
  if (QCoreApplication::instance()) QCoreApplication::quit();
}

// For actions that must know whether a loop was there to end.
bool quit_running_event_loop() {
  if (!QCoreApplication::instance()) return false;
  QCoreApplication::quit();
  return true;
}

// Caps the delay so the product fits in an int: 5 gives 5000, while anything over 2147483 seconds
// becomes 2147483000 ms, about 24.8 days.
int milliseconds_for_timer(std::uint64_t seconds) {
  constexpr std::uint64_t kMaxSeconds = std::numeric_limits<int>::max() / 1000;
  return static_cast<int>(std::min(seconds, kMaxSeconds) * 1000);
}

// Everything that lives while the window is up, in the order it is made; destroyed in reverse.
struct Session {
  fs::path data_folder;
  // Held for the whole session so a second start-up finds the folder taken; shut_down releases it
  // before relaunching.
  std::optional<platform::FileLock> lock;
  std::shared_ptr<const identity::Identity> identity;
  platform::DataProtection protection;
  // The same object is handed to volume saves, onboarding, device lists, commands and updates.
  std::shared_ptr<SharedProfile> profile = std::make_shared<SharedProfile>();
  // Decides whether onboarding starts and whether the worker's start signal goes out at once.
  bool onboarding_completed = false;

  std::optional<UiToolkit> toolkit;
  std::unique_ptr<NativeDialogs> dialogs;
  ui::EventStepQueue steps;
  ui::Ticker ticker;
  ui::QtTextMeasurer measurer;
  ui::QtClipboard clipboard;
  std::shared_ptr<ui::Window> platform_window;
  std::shared_ptr<MainWindow> window;
  // Null until the first frame is shown; close handling reads it through a getter for that reason.
  std::unique_ptr<Tray> tray;
  std::shared_ptr<VolumeSaves> volumes;
  std::shared_ptr<Onboarding> onboarding;
  // Filled by the restore handler with a prepared backup; shut_down takes it out under the slot's
  // mutex.
  std::shared_ptr<RestoreSlot> restore_slot = std::make_shared<RestoreSlot>();
  // Set by install_microphone_test_callbacks; shut_down passes it to stop_microphone_test.
  std::shared_ptr<MicTestSlot> microphone_test;
  // True while the window is hidden in the tray; the worker reads it for every microphone level.
  std::shared_ptr<std::atomic<bool>> window_hidden_flag =
      std::make_shared<std::atomic<bool>>(false);

  // Optional because it is created only after the window exists; shut_down stops it with a bounded
  // wait.
  std::optional<runtime::Runtime> runtime;
  // Empty with --offline, when no worker is spawned.
  std::optional<runtime::JoinHandle<void>> worker;
  // Sender half of the worker's bounded command queue; set before any handler that sends is
  // installed.
  std::optional<CommandSender> commands;
  // Reset first in shut_down so no poll runs while the rest is torn down.
  std::unique_ptr<QTimer> hand_over_timer;

  // Takes only what must exist before anything else; run fills the other members step by step.
  Session(fs::path folder, platform::FileLock held, platform::DataProtection key)
      : data_folder(std::move(folder)), lock(std::move(held)), protection(std::move(key)) {}
};

// onboarding_active is set here from the profile; shut_down later reads it to decide whether the
// worker still waits for its start signal.
void set_start_up_texts(Session& s, const std::string& account_id) {
  MainWindow& w = *s.window;
  w.settings().app_version.set(kVersion);
  w.toolkit_credits() = ui::qt_toolkit_credits();
  w.onboarding_state().onboarding_active.set(!s.onboarding_completed);
  show_profile(w, s.profile->profile, account_id);
  w.dialogs().dialog_status.set(std::string(kWelcomeStatus));
  w.voice().voice_status.set("Войди в голос по кнопке · для начала лучше наушники");
}

void show_window(Session& s) {
  // Called by the hand-over poll to raise the window.
  bring_window_back(*s.window, s.platform_window->qt_window(), *s.window_hidden_flag);
}

void poll_hand_over_files(Session& s) {
  // The first callback forwards an invite link to the worker and reports whether the non-blocking
  // send was accepted; the second brings the window back.
  poll_hand_over(
      HandOverInbox(s.data_folder),
      [&s](const std::string& link) {
        return s.commands->try_send(network::RedeemInvite{link}).has_value();
      },
      [&s] { show_window(s); });
}

// Arms the timers of the --snapshot, --minimize-after, --exit-after and --tour-dialogs-after
// options. The first bad value is written to failure and ends the scan; run then returns before
// the event loop.
void start_test_hooks_timers(Session& s, const CommandLine& line, Failure& failure) {
  if (auto snapshot = line.value_of("--snapshot", "Missing snapshot filename")) {
    if (!*snapshot) {
      failure = fail(snapshot->error());
      return;
    }
    // Each timer gets the application as its context object, so Qt drops the call if the
    // application is gone first. The snapshot path quits even when saving failed, printing the
    // reason to standard error.
    QTimer::singleShot(std::chrono::milliseconds(kSnapshotDelay), s.toolkit->application.get(),
                       [&s, path = fs::path(**snapshot)] {
                         if (s.platform_window) {
                           if (auto saved = s.platform_window->save_snapshot(path); !saved) {
                             std::cerr << "Snapshot: " << platform::error_text(saved.error())
                                       << '\n';
                           }
                         }
                         quit_event_loop();
                       });
  }
  // The options are independent: each one present is parsed with parse_seconds, e.g. "30" arms a
  // timer for 30000 ms.
  for (const char* option : {"--minimize-after", "--exit-after", "--tour-dialogs-after"}) {
    auto value = line.value_of(option, "seconds required");
    // An absent option is skipped; a present one without a value is an error.
    if (!value) continue;
    if (!*value) {
      failure = fail(value->error());
      return;
    }
    auto seconds = parse_seconds(**value);
    if (!seconds) {
      failure = fail(seconds.error());
      return;
    }
    // The tour is given a weak window handle rather than the window itself.
    if (std::string_view(option) == "--tour-dialogs-after") {
      QTimer::singleShot(milliseconds_for_timer(*seconds), s.toolkit->application.get(),
                         [&s] { tour_every_dialog(s.window->as_weak(), kDialogTourDwell); });
      continue;
    }
    // Only two options remain here: --exit-after quits the loop, and --minimize-after minimises
    // the window if it exists.
    const bool minimise = std::string_view(option) == "--minimize-after";
    QTimer::singleShot(milliseconds_for_timer(*seconds), s.toolkit->application.get(),
                       [&s, minimise] {
                         if (!minimise) {
                           quit_event_loop();
                         } else if (s.platform_window) {
                           minimise_window(s.platform_window->qt_window());
                         }
                       });
  }
}

// Wires the window's command, backup, device-list, microphone-test and close handlers. Each backup
// handler captures a weak handle and does nothing once the window is destroyed.
void install_window_handlers(Session& s, CommandContext context) {
  MainWindow& window = *s.window;
  install_command_handlers(window, context);

  // One context is copied into both backup handlers, so export and restore share the same atomic
  // flag and the same quit action.
  BackupContext backup{s.runtime->handle(), context.updates, *s.dialogs,
                       std::make_shared<std::atomic<bool>>(false), quit_running_event_loop};
  window.account().export_account_backup.set_handler(
      [backup, identity = s.identity, handle = window.as_weak()] {
        if (auto window = handle.upgrade()) start_backup_export(*window, backup, identity);
      });
  window.account().restore_account_backup.set_handler(
      [backup, slot = s.restore_slot, handle = window.as_weak()] {
        if (auto window = handle.upgrade()) start_backup_restore(*window, backup, slot);
      });

  // The device lister is given this media stack, and the microphone test gets its audio hosts.
  const auto media = MediaStack::beside_program();
  install_device_list_refresh(
      window,
      DeviceListContext{s.runtime->handle(), std::make_shared<PulseAudioDeviceLister>(media),
                        s.profile, context.updates});

  // Static, so the clock whose address the test environment keeps outlives this function and the
  // runtime.
  static const runtime::SteadyClock steady_clock;
  s.microphone_test = install_microphone_test_callbacks(
      window,
      MicTestContext{s.runtime->handle(), context.updates,
                     audio::MicTestEnvironment{media->audio_hosts(), &steady_clock, {}, {}}});

  // The tray is reached through a getter because it is created only after the first frame; before
  // that the getter returns null.
  answer_close_requests(
      *s.platform_window, window.as_weak(), [&s] { return s.tray.get(); }, s.window_hidden_flag);
}

// The icons and the tray (a D-Bus conversation, and a session bus started when none runs) are
// not needed for the first frame: they come right after it.
void finish_start_after_first_frame(Session& s) {
  // Runs after the first frame: sets the window icon, creates the tray with the same logo, and
  // connects tray actions to the window, the hidden flag and quitting.
  s.platform_window->on_first_frame_shown([&s] {
    const QIcon logo = logo_icon();
    s.platform_window->qt_window().setIcon(logo);
    s.tray = std::make_unique<Tray>(logo);
    connect_tray(*s.tray, s.platform_window, s.window->as_weak(), s.window_hidden_flag,
                 quit_event_loop);
  });
}

void install_update_handler(Session& s, WindowUpdates updates, UpdateCheckRunning running) {
  // The context is moved into the handler, which starts a check only while the window still
  // exists; it carries the data folder and the shared profile.
  UpdateContext context{updater::built_in_updater_environment(s.runtime->handle()),
                        std::move(updates),
                        *s.dialogs,
                        std::move(running),
                        quit_running_event_loop,
                        s.data_folder,
                        s.profile};
  s.window->settings().check_for_updates.set_handler(
      [context = std::move(context), handle = s.window->as_weak()] {
        if (auto window = handle.upgrade()) start_update_check(*window, context);
      });
}

// After the event loop: everything down in order, then the restore when one was prepared.
Failure shut_down(Session& s) {
  // Stop the hand-over poll first so no new invite is queued while the worker is being stopped.
  s.hand_over_timer.reset();
  if (s.microphone_test) stop_microphone_test(*s.microphone_test);
  // Volume saves are flushed before the rest goes down.
  s.volumes->flush_at_exit();
  s.tray.reset();
  s.platform_window->hide();
  (void)s.commands->try_send(network::Shutdown{});
  if (s.worker) {
    // Still waiting for the start signal, it would never read Shutdown.
    if (s.window->onboarding_state().onboarding_active.get_untracked()) s.worker->abort();
    // Waits up to 5 s for a clean end, then aborts and waits up to 2 s more.
    if (!s.worker->wait_for(kWorkerShutdownWait)) {
      s.worker->abort();
      (void)s.worker->wait_for(kRuntimeShutdownWait);
    }
  }
  (void)s.runtime->shutdown(kRuntimeShutdownWait);

  std::optional<RestoreRequest> request;
  {
    // The request is moved out and the slot cleared while its mutex is held, so it is taken once.
    std::lock_guard lock(s.restore_slot->mutex);
    request = std::move(s.restore_slot->request);
    s.restore_slot->request.reset();
  }
  // No prepared restore means a plain successful exit.
  if (!request) return {};

  const fs::path identity_path = s.data_folder / identity::kIdentityFileName;
  // Imports the backup into the identity file path with this user's data protection.
  auto imported =
      identity::import_backup(request->backup(), request->password(), identity_path, s.protection);
  // A failed import shows an error dialog but does not stop the relaunch, which then opens the
  // identity file as it is.
  if (!imported) {
    s.dialogs->show_error("Восстановление Quillmoor",
                          "Восстановление не завершено. Quillmoor заново откроет сохранённый "
                          "аккаунт.\n\n" +
                              imported.error().message());
  }
  const bool restored = imported.has_value();
  // Drops the backup and password before the new process starts.
  request.reset();
  s.lock.reset();  // the new process must find the folder free

  // Relaunch errors carry whether the import succeeded, so the caller can tell a restored account
  // from a failed one.
  auto fail_relaunch = [&](const platform::error_code& error) {
    return Failure(boost::system::in_place_error, RunError{platform::error_text(error), restored});
  };
  auto program = platform::current_executable();
  if (!program) return fail_relaunch(program.error());
  // The relaunch names this folder explicitly, so it is used even when it came from the
  // environment or the default.
  auto started = platform::start_process(*program, {"--data-dir", s.data_folder.string()});
  if (!started) return fail_relaunch(started.error());
  return {};
}

}  // namespace

boost::system::result<void, RunError> run(int& argc, char** argv) {
  // Copies every argument, the program name at index 0 included.
  CommandLine line(std::vector<std::string>(argv, argv + argc));

  std::optional<std::string> invite_link;
  if (auto invite = line.invite_argument()) {
    // An invite must come alone: the program name plus the link, two arguments in all.
    if (line.size() != 2)
      return fail("Приглашение должно открываться без дополнительных параметров");
    invite_link = parse_invite_argument(*invite);
    if (!invite_link) return fail("Некорректная ссылка приглашения Quillmoor");
  }

  auto folder = choose_data_folder(line);
  if (!folder) return fail(folder.error());
  // The folder is created with private permissions before it is locked.
  if (auto ec = platform::create_private_directories(*folder)) {
    return fail(platform::error_text(ec));
  }

  auto lock = lock_data_folder(*folder);
  if (!lock) {
    // Only another running instance takes the request; any other failure ends start-up.
    if (lock.error() != platform::errc::lock_held) return fail(platform::error_text(lock.error()));
    // The running instance gets the invite, if any, and this process ends successfully without a
    // window.
    auto handed = hand_over_to_running_instance(*folder, invite_link);
    if (!handed) return fail(handed.error());
    return {};
  }
  // The poll does the same every 2 s; the first one is that far away.
  HandOverInbox(*folder).remove_abandoned_temporaries();

  auto protection = platform::DataProtection::for_current_user();
  if (!protection) return fail(platform::error_text(protection.error()));
  Session s(*folder, std::move(*lock), std::move(*protection));

  // Loaded before --print-id is handled, so printing the id on a fresh folder also creates the
  // identity.
  auto identity =
      identity::load_or_create_identity(s.data_folder / identity::kIdentityFileName, s.protection);
  if (!identity) return fail(identity.error().message());
  const std::string account_id = identity->account_id();
  s.identity = std::make_shared<const identity::Identity>(std::move(*identity));

  if (line.has("--print-id")) {
    std::cout << account_id << '\n';
    return {};
  }

  s.profile->path = s.data_folder / "profile.json";
  // The error-code form: a profile that cannot be examined (a symbolic-link loop, a folder
  // without search permission) must end start-up with its reason, not throw out of it.
  std::error_code examined;
  // Whether a file was there before loading decides the onboarding default further down.
  const bool profile_existed = fs::exists(s.profile->path, examined);
  if (examined) {
    return fail(platform::error_text(
        boost::system::error_code(examined.value(), boost::system::system_category())));
  }
  auto profile = load_profile(s.profile->path);
  if (!profile) return fail(profile.error());
  // Stored values are clamped; for example, a microphone volume of 1500 becomes 1000.
  sanitize_user_volumes(profile->user_volumes);
  profile->microphone_volume = std::min(profile->microphone_volume, kMaxMicrophoneVolume);
  // A profile without the key counts as onboarded when the file existed, so a missing file starts
  // onboarding and an existing file without the key does not.
  s.onboarding_completed = profile->onboarding_completed.value_or(profile_existed);
  // --server replaces the saved address in memory, and the override then goes through the same
  // check.
  if (auto server = line.value_of("--server", "Missing --server value")) {
    if (!*server) return fail(server->error());
    profile->server_url = **server;
  }
  // The normalised address replaces the typed one, so the worker and window see the checked form.
  auto server_url = check_server_url(profile->server_url);
  if (!server_url) return fail(server_url.error());
  profile->server_url = *server_url;
  s.profile->profile = std::move(*profile);

  // Qt starts only after every check that can fail without a window; it may adjust argc and argv.
  s.toolkit.emplace(argc, argv);
  s.dialogs = make_qt_dialogs(s.toolkit->dispatcher);
  // The tree context points at Session members declared before the window, so they are destroyed
  // after it.
  auto context = std::make_shared<ui::TreeContext>();
  context->step_queue = &s.steps;
  context->ticker = &s.ticker;
  context->measurer = &s.measurer;
  context->clipboard = &s.clipboard;
  auto platform_window =
      ui::Window::create(ui::WindowServices{s.steps, s.ticker, s.measurer, &s.clipboard, {}});
  if (!platform_window) return fail(platform_window.error().message());
  s.platform_window = std::move(*platform_window);
  context->window = s.platform_window;
  s.window = MainWindow::create(context);
  s.platform_window->set_root(s.window);
  ui::enable_accessibility(*s.platform_window);
  QWindow& qt_window = s.platform_window->qt_window();
  qt_window.setTitle("Quillmoor");
  qt_window.setMinimumSize(QSize(620, 640));
  s.platform_window->resize(1280, 800);

  const Profile& saved = s.profile->profile;
  // The watch splits the saved volumes: the sender goes to VolumeSaves and the receiver to the
  // worker.
  runtime::Watch<VolumeSettings> volumes =
      runtime::make_watch(VolumeSettings{saved.user_volumes, saved.microphone_volume});
  s.volumes = std::make_shared<VolumeSaves>(s.profile, std::move(volumes.sender),
                                            make_qt_timer(TimerKind::single_shot));
  s.volumes->install(*s.window);
  s.window->settings().microphone_volume.set(static_cast<float>(saved.microphone_volume));
  set_start_up_texts(s, account_id);

  // With --offline no worker takes the receiver, yet commands still has a sender for the handlers
  // to use.
  auto queue = runtime::make_bounded_queue<network::WorkerCommand>(network::kCommandQueueCapacity);
  s.commands = queue.sender;
  auto created = runtime::Runtime::create();
  if (!created) return fail(platform::error_text(created.error()));
  s.runtime.emplace(std::move(*created));

  // The worker waits on this one-shot for the nickname; it is sent now when onboarding is done,
  // otherwise the slot passes to Onboarding.
  auto start = runtime::make_oneshot<std::string>();
  StartSignalSlot start_slot =
      std::make_shared<std::optional<runtime::OneshotSender<std::string>>>(std::move(start.sender));
  if (s.onboarding_completed) send_start_signal(start_slot, saved.nickname);
  s.onboarding =
      std::make_shared<Onboarding>(s.profile, start_slot, make_qt_timer(TimerKind::repeating));
  s.onboarding->install(*s.window);

  // Worker results are posted through the UI dispatcher to the window, which is held weakly.
  WindowUpdates updates(s.toolkit->dispatcher.poster(), s.window->as_weak());
  if (!line.has("--offline")) {
    // Outlives the runtime: an event poll may still be finishing while the runtime stops.
    static const runtime::SteadyClock clock;
    network::WorkerSetup setup{saved.server_url,
                               saved.nickname,
                               saved.input_device,
                               saved.output_device,
                               s.identity,
                               std::make_shared<WindowUpdates>(updates),
                               std::move(queue.receiver),
                               std::move(volumes.receiver),
                               s.window_hidden_flag};
    network::WorkerEnvironment environment{
        s.runtime->handle(), &clock, network::built_in_connection_settings(clock),
        network::VoiceEnvironment{MediaStack::beside_program()->audio_hosts(),
                                  network::webrtcbin_connections(s.runtime->handle())}};
    // Spawned now but idle until the start signal arrives.
    s.worker = s.runtime->spawn(network::run_network_worker_when_started(
        std::move(start.receiver), std::move(setup), std::move(environment)));
  }

  // Polls the hand-over inbox every 2 s on the UI thread.
  s.hand_over_timer = std::make_unique<QTimer>();
  QObject::connect(s.hand_over_timer.get(), &QTimer::timeout, [&s] { poll_hand_over_files(s); });
  s.hand_over_timer->start(std::chrono::milliseconds(kHandOverPoll));

  // A link from the command line goes to the worker before the handlers are installed; the send's
  // result is ignored.
  if (invite_link) {
    (void)send_command(*s.commands, *s.window, updates, network::RedeemInvite{*invite_link});
  }
  // Command handlers get their own running flag; the update handler below gets a separate one.
  install_window_handlers(
      s, CommandContext{*s.commands, updates, s.profile, std::make_shared<std::atomic<bool>>(false),
                        &s.clipboard});
  install_update_handler(s, updates, std::make_shared<std::atomic<bool>>(false));

  // Starts as success and becomes an error only if an option value is bad.
  Failure hooks;
  start_test_hooks_timers(s, line, hooks);
  // A bad test option ends start-up before the window is shown, with the runtime stopped first.
  if (!hooks) {
    (void)s.runtime->shutdown(kRuntimeShutdownWait);
    return hooks;
  }

  finish_start_after_first_frame(s);
  s.platform_window->show();
  // Blocks until some handler or timer quits the loop.
  QApplication::exec();
  // The result of shut_down, including any relaunch error, is the program's result.
  return shut_down(s);
}

}  // namespace qm::client
