"""A throwaway Linux desktop for end-to-end journeys of the built player.

One `Desktop` holds, each started by us and ended by its PID:
  - Xvfb at 1280 x 1024 with openbox and a tint2 panel at the bottom, so the
    work area (1280 x 994) differs from the screen;
  - a private D-Bus session bus with the tests' own StatusNotifierWatcher, so
    the tray icon is a StatusNotifierItem the test can read and drive;
  - PulseAudio with a null sink as the default output, whose monitor the test
    records to hear what the player played;
  - optionally the demo Icecast server with its station list;
  - the player itself.

Debian's python3 with python3-dbus; nothing from pip.
"""

import array
import contextlib
import functools
import http.server
import math
import os
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCREEN = (1280, 1024)
WORK_AREA = (0, 0, 1280, 994)  # left, top, right, bottom (exclusive)
RATE = 44100


class JourneyError(AssertionError):
    pass


def wait_until(condition, timeout=15.0, interval=0.05, what="a condition"):
    """Polls until condition() is truthy; returns its value or fails."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise JourneyError("timed out after %.0f s waiting for %s" % (timeout, what))
        time.sleep(interval)


def _read(path):
    try:
        with open(path) as f:
            return f.read().strip()
    except FileNotFoundError:
        return ""


def _die_with_parent():
    # Children end with the test even when it is killed.
    import ctypes
    libc = ctypes.CDLL("libc.so.6", use_errno=True)
    libc.prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


class ListServer:
    """Serves one station list, encoded by kavro-stations, on a free loopback port."""

    def __init__(self, build_dir, list_text):
        self.dir = tempfile.mkdtemp(prefix="kavro-list-")
        encoded = subprocess.run([os.path.join(build_dir, "tools", "kavro-stations"), "encode"],
                                 input=list_text.encode("utf-8"), capture_output=True,
                                 check=True).stdout
        with open(os.path.join(self.dir, "radio.cfg"), "wb") as f:
            f.write(encoded)
        handler = functools.partial(_QuietHandler, directory=self.dir)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.url = "http://127.0.0.1:%d/radio.cfg" % self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()
        shutil.rmtree(self.dir, ignore_errors=True)


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class Desktop:
    # What the desktop offers around the player; a journey may turn parts off
    # before entering it.
    panel = True  # the tint2 panel at the bottom, with a taskbar
    systray = False  # an XEmbed tray in that panel
    watcher = True  # the StatusNotifierWatcher on the session bus

    def __init__(self, build_dir, shots_dir=None, demo=True, locale="ko_KR.UTF-8"):
        self.build_dir = build_dir
        self.player_path = os.path.join(build_dir, "src", "kavro-radio")
        self.stations_tool = os.path.join(build_dir, "tools", "kavro-stations")
        self.shots_dir = shots_dir or os.path.join(build_dir, "e2e-screenshots")
        self.with_demo = demo
        self.tmp = tempfile.mkdtemp(prefix="kavro-e2e-")
        self.procs = []
        self.env = dict(os.environ)
        for key in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS",
                    "PULSE_SERVER", "QT_SCALE_FACTOR"):
            self.env.pop(key, None)
        self.env["XDG_RUNTIME_DIR"] = os.path.join(self.tmp, "runtime")
        self.env["HOME"] = os.path.join(self.tmp, "home")
        # The program speaks the desktop's language; the journeys check its Korean
        # texts unless they ask for another.
        self.env.update(LANG=locale, LC_ALL=locale, LANGUAGE=locale.split(".")[0])
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700)
        os.makedirs(self.env["HOME"])
        self.player = None
        self.station_list_url = None
        self.watcher_log = os.path.join(self.tmp, "watcher.log")

    # -- life ---------------------------------------------------------------

    def __enter__(self):
        try:
            self._start_x()
            self._start_bus()
            self._start_sound()
            if self.with_demo:
                self._start_demo()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        for proc in reversed(self.procs):
            if proc.poll() is None:
                proc.terminate()
        for proc in reversed(self.procs):
            try:
                proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
        self.procs = []
        shutil.rmtree(self.tmp, ignore_errors=True)

    def spawn(self, argv, log_name, **kwargs):
        log = open(os.path.join(self.tmp, log_name), "wb")
        proc = subprocess.Popen(argv, env=kwargs.pop("env", self.env), stdout=log,
                                stderr=subprocess.STDOUT, preexec_fn=_die_with_parent,
                                **kwargs)
        log.close()
        self.procs.append(proc)
        return proc

    def log(self, name):
        with open(os.path.join(self.tmp, name), "rb") as f:
            return f.read().decode("utf-8", "replace")

    def _spawn_announcing(self, make_argv, what):
        """Starts a server that writes where it listens to a file descriptor we
        give it, and returns that line once it has."""
        read_fd, write_fd = os.pipe()
        proc = subprocess.Popen(make_argv(write_fd), pass_fds=(write_fd,),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                preexec_fn=_die_with_parent)
        self.procs.append(proc)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            line = f.readline().strip()
        if not line:
            raise JourneyError("%s did not start" % what)
        return line

    def _start_x(self):
        number = self._spawn_announcing(
            lambda fd: ["Xvfb", "-displayfd", str(fd), "-screen", "0", "%dx%dx24" % SCREEN,
                        "-nolisten", "tcp", "-noreset"], "Xvfb")
        self.env["DISPLAY"] = ":" + number
        self.spawn(["openbox", "--sm-disable"], "openbox.log")
        wait_until(lambda: "window id" in self._run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                                    check=False).stdout,
                   what="openbox")
        if self.panel:
            self.start_panel(systray=self.systray)

    def start_panel(self, systray=False):
        """The tint2 panel at the bottom: a taskbar, and with systray an XEmbed tray."""
        rc = os.path.join(self.tmp, "tint2rc")
        with open(rc, "w") as f:
            f.write("panel_position = bottom center horizontal\n"
                    "panel_size = 100%% 30\n"
                    "panel_items = %s\n"
                    "strut_policy = follow_size\n"
                    "panel_layer = top\n"
                    "autohide = 0\n" % ("TS" if systray else "T"))
        self.spawn(["tint2", "-c", rc], "tint2.log")
        wait_until(lambda: self.work_area() == WORK_AREA, what="the panel's work area")

    def _start_bus(self):
        config = os.path.join(self.tmp, "session.conf")
        with open(config, "w") as f:
            f.write("""<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%s</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
""" % self.tmp)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self._spawn_announcing(
            lambda fd: ["dbus-daemon", "--config-file=" + config, "--nofork",
                        "--print-address=%d" % fd], "the session bus")
        if not self.watcher:
            return
        watcher = os.path.join(ROOT, "tests", "fixtures", "tray", "status_notifier_watcher.py")
        self.spawn(["/usr/bin/python3", "-u", watcher], "watcher.log")
        wait_until(lambda: "ready" in self.log("watcher.log"), what="the tray watcher")

    def _start_sound(self):
        self.spawn(["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                    "--disallow-exit", "--use-pid-file=no", "--log-target=stderr",
                    "-L", "module-native-protocol-unix",
                    "-L", "module-null-sink sink_name=test rate=%d" % RATE,
                    "-L", "module-always-sink"], "pulseaudio.log")
        socket = os.path.join(self.env["XDG_RUNTIME_DIR"], "pulse", "native")
        self.env["PULSE_SERVER"] = "unix:" + socket
        wait_until(lambda: self._run(["pactl", "info"], check=False).returncode == 0,
                   what="PulseAudio")
        self._run(["pactl", "set-default-sink", "test"])

    def _start_demo(self):
        ready = os.path.join(self.tmp, "demo-ready")
        self.demo = self.spawn([os.path.join(ROOT, "scripts", "demo-server"),
                                "--stations-tool", self.stations_tool, "--ready-file", ready],
                               "demo.log")
        self.station_list_url = wait_until(lambda: _read(ready), timeout=60,
                                           what="the demo server")

    def start_player(self, station_list_url=None, extra_env=None):
        env = dict(self.env)
        env.update(extra_env or {})
        url = station_list_url or self.station_list_url
        self.player = self.spawn([self.player_path, "--station-list", url], "player.log", env=env)
        self.strip = wait_until(self.find_strip, what="the strip")
        return self.player

    def find_strip(self):
        """The strip's window: the visible one titled "Kavro Radio" that is 264 x 20.
        Another short-lived window of the player may carry the same title while it
        starts, and a key sent to it fails once it is gone."""
        result = self._run(["xdotool", "search", "--onlyvisible", "--name", "^Kavro Radio$"],
                           check=False)
        for window_id in result.stdout.split():
            out = self._run(["xwininfo", "-id", window_id], check=False).stdout
            if re.search(r"^\s*Width: 264$", out, re.M) and re.search(r"^\s*Height: 20$", out, re.M):
                return window_id
        return None

    def player_log(self):
        return self.log("player.log")

    # -- looking ------------------------------------------------------------

    def _run(self, argv, check=True, input=None):
        result = subprocess.run(argv, env=self.env, capture_output=True, text=True, input=input,
                                timeout=30)
        if check and result.returncode != 0:
            raise JourneyError("%s failed: %s" % (" ".join(argv), result.stderr.strip()))
        return result

    def work_area(self):
        out = self._run(["xprop", "-root", "_NET_WORKAREA"], check=False).stdout
        if "=" not in out:
            return None
        x, y, w, h = [int(v) for v in out.split("=")[1].split(",")[:4]]
        return (x, y, x + w, y + h)

    def find_window(self, name):
        result = self._run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % name],
                           check=False)
        ids = result.stdout.split()
        return ids[0] if ids else None

    def window_visible(self, window_id):
        out = self._run(["xwininfo", "-id", window_id], check=False).stdout
        return "IsViewable" in out

    def geometry(self, window_id):
        """(left, top, width, height) of a window on the screen."""
        out = self._run(["xwininfo", "-id", window_id]).stdout
        values = {}
        for line in out.splitlines():
            if ":" in line:
                key, _, value = line.strip().partition(":")
                values[key] = value.strip()
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                int(values["Width"]), int(values["Height"]))

    def screenshot(self, name, crop=None):
        os.makedirs(self.shots_dir, exist_ok=True)
        path = os.path.join(self.shots_dir, name + ".png")
        argv = ["import", "-window", "root"]
        if crop:
            argv += ["-crop", "%dx%d+%d+%d" % (crop[2], crop[3], crop[0], crop[1])]
        self._run(argv + [path])
        return path

    def pixels(self, rect):
        """The RGB pixels of a screen rectangle (left, top, width, height), row by row."""
        out = subprocess.run(["import", "-window", "root", "-crop",
                              "%dx%d+%d+%d" % (rect[2], rect[3], rect[0], rect[1]),
                              "-depth", "8", "rgb:-"], env=self.env, capture_output=True,
                             timeout=30, check=True).stdout
        return [tuple(out[i:i + 3]) for i in range(0, len(out), 3)]

    # -- acting -------------------------------------------------------------

    def click(self, x, y, button=1):
        self._run(["xdotool", "mousemove", "--sync", str(x), str(y)])
        self._run(["xdotool", "click", str(button)])

    def click_strip(self, x, y):
        left, top, _, _ = self.geometry(self.strip)
        self.click(left + x, top + y)

    def key(self, *keys, window=None):
        argv = ["xdotool", "key"]
        if window:
            argv += ["--window", window]
        self._run(argv + list(keys))

    def press_closing_key(self, key, window):
        """A key that ends the window it is sent to: only its press, since the
        program may have destroyed the window before a release could follow."""
        self._run(["xdotool", "keydown", "--window", window, key])

    def type(self, text):
        self._run(["xdotool", "type", "--delay", "60", text])

    def activate(self, window_id):
        self._run(["xdotool", "windowactivate", "--sync", window_id], check=False)

    def drag(self, start, path, button=1):
        self._run(["xdotool", "mousemove", "--sync", str(start[0]), str(start[1])])
        self._run(["xdotool", "mousedown", str(button)])
        for x, y in path:
            self._run(["xdotool", "mousemove", "--sync", str(x), str(y)])
            time.sleep(0.05)
        self._run(["xdotool", "mouseup", str(button)])

    # -- hearing ------------------------------------------------------------

    def record(self, seconds):
        """Records the null sink's monitor; returns the samples (s16, stereo)."""
        proc = subprocess.Popen(["parec", "-d", "test.monitor", "--raw", "--format=s16le",
                                 "--rate=%d" % RATE, "--channels=2", "--latency-msec=50"],
                                env=self.env, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, preexec_fn=_die_with_parent)
        time.sleep(seconds)
        proc.terminate()
        data, _ = proc.communicate(timeout=10)
        samples = array.array("h")
        samples.frombytes(data[:len(data) - len(data) % 2])
        return samples

    def level(self, seconds=1.0):
        """The RMS level of what the sink played, 0.0 to 1.0 of full scale."""
        samples = self.record(seconds)
        if not samples:
            return 0.0
        # The first 100 ms may hold what was queued before the recording started.
        skip = min(len(samples) // 2, RATE * 2 // 10)
        tail = samples[skip:]
        return math.sqrt(sum(s * s for s in tail) / len(tail)) / 32768.0

    def first_sound_after(self, action, threshold=0.003, timeout=20.0):
        """Seconds from running action() to the first 10 ms of sound at the sink."""
        proc = subprocess.Popen(["parec", "-d", "test.monitor", "--raw", "--format=s16le",
                                 "--rate=%d" % RATE, "--channels=2", "--latency-msec=10"],
                                env=self.env, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, preexec_fn=_die_with_parent)
        block = RATE // 100 * 4  # 10 ms of stereo s16
        try:
            # A null sink nobody records renders seconds at a time; it plays in the
            # recorder's 10 ms steps only from its first block on, so the action
            # waits for that block and a few more.
            proc.stdout.read(block)
            flowing = time.monotonic()
            while time.monotonic() - flowing < 0.2:
                proc.stdout.read(block)
            start = time.monotonic()
            action()
            heard = 0
            while time.monotonic() - start < timeout:
                data = proc.stdout.read(block)
                samples = array.array("h")
                samples.frombytes(data[:len(data) - len(data) % 2])
                heard += len(samples) // 2
                if samples and math.sqrt(sum(x * x for x in samples) / len(samples)) / 32768.0 > threshold:
                    return time.monotonic() - start
            raise JourneyError("no sound within %.0f s" % timeout)
        finally:
            proc.kill()
            proc.wait()

    def wait_for_sound(self, threshold=0.01, timeout=20.0):
        return wait_until(lambda: self.level(0.5) > threshold, timeout=timeout,
                          interval=0.0, what="sound at the sink")

    def wait_for_silence(self, threshold=0.001, timeout=10.0):
        return wait_until(lambda: self.level(0.5) < threshold, timeout=timeout,
                          interval=0.0, what="silence at the sink")


@contextlib.contextmanager
def running_player(desktop, **kwargs):
    desktop.start_player(**kwargs)
    try:
        yield desktop.player
    finally:
        if desktop.player.poll() is None:
            desktop.player.terminate()
            desktop.player.wait(timeout=10)
