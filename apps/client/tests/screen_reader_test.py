#!/usr/bin/python3
"""A whole client read the way a screen reader reads it: through AT-SPI and Qt's bridge.

The test gets an X display (Xvfb), a private session bus with the accessibility bus that
at-spi2-core starts on it, and the reference server on loopback. From the application node
it walks to the workspace's controls, creates a channel through the create-channel dialog,
types in the composer and checks the events a screen reader hears. It prints each tree it
walked. Where a tool is missing it is skipped (exit 77), except in CI, where that fails.

    screen_reader_test.py QUILLMOOR QUILLMOOR-DEVSERVER
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
# Each awaited step of the program gets this long; a sanitizer build on a loaded machine is
# slow, and a healthy run never waits for the bound.
DEADLINE_SECONDS = 120
BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"


def unavailable(reason):
    print(f"screen_reader_test: {reason}", file=sys.stderr)
    if os.environ.get("CI"):
        print("screen_reader_test: CI is set, so this counts as a failure", file=sys.stderr)
        sys.exit(1)
    sys.exit(SKIP)


class Failure(Exception):
    pass


class Processes:
    """The programs the test starts, each in a process group of its own, ended in reverse."""

    def __init__(self):
        self.started = []

    def start(self, argv, env, **kwargs):
        process = subprocess.Popen(argv, env=env, start_new_session=True, **kwargs)
        self.started.append(process)
        return process

    def stop_all(self):
        for process in reversed(self.started):
            # The group takes what the program started itself (the bus's activated services).
            try:
                os.killpg(process.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()


def read_line(fd):
    """The first line a program writes to the pipe `fd`, which the test then closes."""
    line = b""
    while not line.endswith(b"\n"):
        chunk = os.read(fd, 1)
        if not chunk:
            break
        line += chunk
    os.close(fd)
    return line.decode().strip()


def start_with_announcement(processes, argv, env, what):
    """Starts a program that writes one line, `what` it is, to the fd that "{}" in `argv`
    stands for."""
    read_end, write_end = os.pipe()
    argv = [arg.format(write_end) for arg in argv]
    processes.start(argv, env, pass_fds=(write_end,))
    os.close(write_end)
    line = read_line(read_end)
    if not line:
        raise Failure(f"{argv[0]} did not tell its {what}")
    return line


def first_output_line(processes, argv, env):
    process = processes.start(argv, env, stdout=subprocess.PIPE)
    return read_line(os.dup(process.stdout.fileno()))


def main():
    client, server = sys.argv[1], sys.argv[2]
    for tool in ("Xvfb", "dbus-daemon"):
        if shutil.which(tool) is None:
            unavailable(f"{tool} is not installed")
    if not os.access(BUS_LAUNCHER, os.X_OK):
        unavailable("at-spi2-core is not installed")
    try:
        import gi

        gi.require_version("Atspi", "2.0")
    except (ImportError, ValueError):
        unavailable("python3-gi with gir1.2-atspi-2.0 is not installed")

    processes = Processes()
    try:
        with tempfile.TemporaryDirectory(prefix="quillmoor-screen-reader-") as home:
            run(processes, client, server, home)
    finally:
        processes.stop_all()


def run(processes, client, server, home):
    runtime_dir = os.path.join(home, "run")
    os.mkdir(runtime_dir, 0o700)
    env = {
        key: value
        for key, value in os.environ.items()
        if key not in ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "WAYLAND_DISPLAY")
    }
    env.update(HOME=home, XDG_RUNTIME_DIR=runtime_dir)
    display = start_with_announcement(
        processes,
        ["Xvfb", "-displayfd", "{}", "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
        env,
        "display",
    )
    env["DISPLAY"] = ":" + display
    # The session bus starts the accessibility bus (and the registry on it) when first asked.
    env["DBUS_SESSION_BUS_ADDRESS"] = start_with_announcement(
        processes, ["dbus-daemon", "--session", "--nofork", "--print-address={}"], env, "address"
    )
    os.environ.clear()
    os.environ.update(env)

    from gi.repository import Atspi, GLib

    reader = ScreenReader(Atspi, GLib)

    # The reference server prints the port it took as its first line.
    port = first_output_line(processes, [server, "--db", ":memory:", "--port", "0"], env)
    data = os.path.join(home, "data")
    os.mkdir(data)
    with open(os.path.join(data, "profile.json"), "w", encoding="utf-8") as profile:
        json.dump({"nickname": "Алиса", "onboarding_completed": True}, profile)
    client_env = dict(env, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    processes.start(
        [client, "--data-dir", data, "--server", f"http://127.0.0.1:{port}"], client_env
    )
    Scenario(reader).run()


class ScreenReader:
    """What the test reads through AT-SPI, and the events it heard."""

    def __init__(self, Atspi, GLib):
        self.Atspi = Atspi
        self.GLib = GLib
        self.context = GLib.MainContext.default()
        if Atspi.init() != 0:
            raise Failure("no accessibility bus could be reached")
        # Method calls to a sanitizer build on a loaded machine take their time.
        Atspi.set_timeout(30000, 60000)
        self.desktop = Atspi.get_desktop(0)
        # Read everything afresh: a stale cache would hide what the test looks for.
        self.desktop.set_cache_mask(Atspi.Cache.NONE)
        self.events = []
        # Listening before the program starts: Qt's bridge asks at start which events anyone
        # listens to, and sends only those.
        self.listener = Atspi.EventListener.new(self.hear)
        for name in (
            "object:text-changed",
            "object:text-caret-moved",
            "object:children-changed",
            "window:activate",
            "object:state-changed",
        ):
            self.listener.register(name)

    def hear(self, event):
        self.events.append(
            (event.type, event.source, event.detail1, event.detail2, event.any_data)
        )

    def describe(self, node):
        try:
            return f"{self.role(node)} {node.get_name()!r}"
        except self.GLib.Error as error:  # a node the program has let go of since
            return f"<{error.message}>"

    def heard_so_far(self):
        lines = []
        for type_, source, d1, d2, data in self.events:
            shown = self.describe(data) if isinstance(data, self.Atspi.Accessible) else repr(data)
            lines.append(f"  {type_} from {self.describe(source)}: {d1} {d2} {shown}")
        return "\n".join(lines)

    def pump(self):
        while self.context.iteration(False):
            pass

    def await_(self, what, found):
        """`found()`'s first true answer, taking in events meanwhile; fails after the deadline."""
        end = time.monotonic() + DEADLINE_SECONDS
        while True:
            self.pump()
            answer = found()
            if answer:
                return answer
            if time.monotonic() > end:
                heard = self.heard_so_far()
                raise Failure(f"waited {DEADLINE_SECONDS} s for {what}; heard:\n{heard}")
            # Polls another process; the deadline bounds a broken run, it measures nothing.
            time.sleep(0.05)

    def application(self):
        for i in range(self.desktop.get_child_count()):
            app = self.desktop.get_child_at_index(i)
            if app is not None and app.get_name() == "quillmoor":
                return app
        return None

    def role(self, node):
        return node.get_role_name()

    def has(self, node, state):
        return node.get_state_set().contains(getattr(self.Atspi.StateType, state))

    def walk(self, node, depth=0):
        """Every node below `node` with its depth, in tree order."""
        for i in range(node.get_child_count()):
            child = node.get_child_at_index(i)
            if child is None:
                continue
            yield depth, child
            yield from self.walk(child, depth + 1)

    def find(self, root, role, name=None, description=None):
        for _, node in self.walk(root):
            if (
                self.role(node) == role
                and (name is None or node.get_name() == name)
                and (description is None or node.get_description() == description)
            ):
                return node
        return None

    def dump(self, title, root):
        """`root` and every node below it: role, name, description and the states that tell."""
        print(f"--- {title}")
        for depth, node in [(-1, root), *self.walk(root)]:
            line = f"{'  ' * (depth + 1)}{self.role(node)} {node.get_name()!r}"
            if node.get_description():
                line += f" description={node.get_description()!r}"
            flags = [s for s in ("EDITABLE", "FOCUSED", "MODAL") if self.has(node, s)]
            if not self.has(node, "SHOWING"):
                flags.append("offscreen")
            if flags:
                line += " [" + ",".join(flags).lower() + "]"
            print(line)

    def press(self, node):
        """A button's one action, the press."""
        if node.get_n_actions() != 1:
            raise Failure(f"{self.describe(node)} has {node.get_n_actions()} actions")
        node.do_action(0)

    def click(self, node):
        box = node.get_extents(self.Atspi.CoordType.SCREEN)
        self.Atspi.generate_mouse_event(box.x + box.width // 2, box.y + box.height // 2, "b1c")

    def key(self, keysym):
        self.Atspi.generate_keyboard_event(keysym, None, self.Atspi.KeySynthType.SYM)

    def heard(self, kind, source, since=0):
        """The events of `kind` from `source` heard since the `since`th, as (detail1, detail2,
        data)."""
        return [
            (d1, d2, data)
            for type_, from_, d1, d2, data in self.events[since:]
            if type_.startswith(kind) and from_ == source
        ]


# X keysyms.
KEY_LEFT = 0xFF51
KEY_HOME = 0xFF50
KEY_BACKSPACE = 0xFF08

CHANNEL = "general"
WELCOME = "Создай свой первый канал\nили прими приглашение."


class Scenario:
    def __init__(self, reader):
        self.r = reader

    def run(self):
        r = self.r
        app = r.await_("the program on the accessibility bus", r.application)
        # The window is listed under the application, and the workspace is reached from it.
        frame = r.await_(
            "a window under the application",
            lambda: app.get_child_count() == 1 and app.get_child_at_index(0),
        )
        check(r.role(frame) == "frame", f"the window is a {r.role(frame)}")
        r.await_("the workspace online", lambda: r.find(frame, "label", WELCOME))
        self.create_channel(frame)
        composer = r.await_(
            "the composer of the new channel",
            lambda: r.find(frame, "text", "", f"Написать в #{CHANNEL}"),
        )
        r.dump("workspace", app)
        for name in ("Отправить сообщение", CHANNEL):
            check(r.find(app, "push button", name), f"no button {name!r} below the application")
        check(r.has(composer, "EDITABLE"), "the composer is not editable")
        self.type_in(frame, composer)
        self.read_settings(frame)

    def create_channel(self, frame):
        r = self.r
        since = len(r.events)
        r.press(r.find(frame, "push button", "Создать канал"))
        dialog = r.await_(
            "the create-channel dialog", lambda: r.find(frame, "dialog", "Новый канал")
        )
        r.await_(
            "the dialog announced as a new child of the window",
            lambda: any(
                data == dialog
                for _, _, data in r.heard("object:children-changed:add", frame, since)
            ),
        )
        check(r.has(dialog, "MODAL"), "the dialog is not modal")
        r.dump("create-channel dialog", dialog)
        field = r.find(dialog, "text")
        # Opening the dialog left the focus where it was: the field is clicked, and the first
        # click into the window activates it.
        r.click(field)
        r.await_("the dialog's field focused", lambda: r.has(field, "FOCUSED"))
        r.await_("the window activated", lambda: r.heard("window:activate", frame))
        for letter in CHANNEL:
            r.key(ord(letter))
        r.await_("the name typed", lambda: field.get_text(0, -1) == CHANNEL)
        since = len(r.events)
        r.press(r.find(dialog, "push button", "Создать канал"))
        r.await_("the dialog closed", lambda: r.find(frame, "dialog") is None)
        r.await_(
            "the dialog's leaving announced",
            lambda: r.heard("object:children-changed:remove", frame, since),
        )
        r.await_("the channel's row", lambda: r.find(frame, "push button", CHANNEL))

    def type_in(self, frame, composer):
        """Typing, deleting, Left and Home: what changed and where the caret went, as a
        screen reader hears it."""
        r = self.r
        since = len(r.events)
        r.click(composer)
        r.await_("the composer focused", lambda: r.has(composer, "FOCUSED"))
        steps = [
            ([ord("h"), ord("e"), ord("y")], "hey", 3),
            ([KEY_LEFT], "hey", 2),
            ([KEY_BACKSPACE], "hy", 1),
            ([KEY_HOME], "hy", 0),
        ]
        for keys, shown, caret in steps:
            # Each step hears its own caret move: Left would otherwise be taken as done by
            # the move typing made to the same place.
            step = len(r.events)
            for key in keys:
                r.key(key)
            r.await_(
                f"the caret at {caret} in {shown!r}",
                lambda: composer.get_text(0, -1) == shown
                and any(
                    d1 == caret for d1, _, _ in r.heard("object:text-caret-moved", composer, step)
                ),
            )
        inserts = r.heard("object:text-changed:insert", composer, since)
        inserted = "".join(data for _, _, data in inserts)
        check(inserted == "hey", f"inserts heard: {inserts}")
        deleted = r.heard("object:text-changed:delete", composer, since)
        check(deleted == [(1, 1, "e")], f"deletions heard: {deleted}")
        print("--- composer events")
        for type_, source, d1, d2, data in r.events[since:]:
            if source == composer and type_.startswith("object:text"):
                print(f"{type_} {d1} {d2} {data!r}")

    def read_settings(self, frame):
        """The backup password field, and the rows below the window's edge off screen."""
        r = self.r
        title = "Настройки и о программе"
        r.press(r.find(frame, "push button", title))
        dialog = r.await_("the settings dialog", lambda: r.find(frame, "dialog", title))
        r.dump("settings dialog", dialog)
        password = r.await_("the backup password field", lambda: r.find(dialog, "password text"))
        check(password.get_character_count() == 0, "the password is readable")
        # The page's first rows are in view; the backup rows lie below the window's edge.
        check(r.has(r.find(dialog, "push button", "Проверить обновления"), "SHOWING"), "no top")
        for node in (password, r.find(dialog, "label", "О ПРИЛОЖЕНИИ")):
            check(
                not r.has(node, "SHOWING") and not r.has(node, "VISIBLE"),
                f"{r.describe(node)} below the window's edge counts as shown",
            )
        r.press(r.find(dialog, "push button", "Закрыть"))
        r.await_("the settings closed", lambda: r.find(frame, "dialog") is None)


def check(condition, failure):
    if not condition:
        raise Failure(failure)


if __name__ == "__main__":
    try:
        main()
    except Failure as failure:
        print(f"screen_reader_test: {failure}", file=sys.stderr)
        sys.exit(1)
