#!/usr/bin/python3
"""The player beside the radio players Debian packages, measured in one run on one
throwaway desktop (the end-to-end tests' own: Xvfb, a private session bus, PulseAudio
with the null sink "test"), every player writing to that sink, whose monitor is
recorded in 10 ms blocks with time stamps.

Streams, all on 127.0.0.1:
  paced     the test stream server's /paced: a 440 Hz tone as MP3 at 128 kbit/s,
            the first byte at once, then real time, no burst
  burst     its /burst: the first 64 KB at once, then real time
  icecast   a real Icecast 2 (the demo server's /sine.mp3, fed by ffmpeg)
  jittered  its /jittered: the tone at the same mean rate, every 20 ms packet
            moved by up to 100 ms either way

Players are interleaved: every repetition runs each of them once per stream, in an
order that turns by one player from one repetition to the next. Each figure is the
median with the minimum and maximum, and the 1-minute load average (median over its
runs) beside it.

  bench/peers/compare.py BUILD_DIR [--quick] [--starts N] [--windows N]
                         [--window-seconds S] [--stopped-seconds S] [--gap-seconds S]
                         [--players kavro,mpv,...] [--kavro-env NAME=VALUE ...]

--kavro-env gives Kavro alone an environment variable (a run with another setting
of it); --players runs only some of the players (Kavro always).

A player that is not installed gets "not installed" (scripts/deps --bench installs
them all). Every wait has a deadline, and every process started is ended by its PID.
"""

import argparse
import array
import math
import os
import platform
import pwd
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
sys.dont_write_bytecode = True  # leaves no compiled files beside the tests

import desktop  # noqa: E402
from desktop import JourneyError, wait_until  # noqa: E402

ROOT = desktop.ROOT
RATE = desktop.RATE
FRAME_BYTES = 4  # s16 stereo
BLOCK_FRAMES = RATE // 100  # the monitor is read 10 ms at a time
SOUND_RMS = 0.003  # a 10 ms block louder than this is sound (as the e2e tests hear it)
SILENT_SAMPLE = 33  # about -60 dBFS: quieter than any sample of the tone but its zero crossings
GAP_STEPS = 9  # whole silent 1 ms steps that make a gap: every silence of 10 ms holds 9
PRE_ROLL = 0.3  # the recorder flows this long before the measured action
FIRST_SOUND_TIMEOUT = 20.0
SETTLE = 3.0  # after the first sound, before a CPU window opens
TICKS = os.sysconf("SC_CLK_TCK")
MPRIS_NAME = "org.mpris.MediaPlayer2.kavroradio"
MPRIS_PATH = "/org/mpris/MediaPlayer2"
MPRIS_PLAYER = "org.mpris.MediaPlayer2.Player"
STARTUP_LOG = {"QT_LOGGING_RULES": "kavro.startup.info=true"}
VLC_USER = "nobody"  # VLC refuses to run as root

STREAMS = ("paced", "burst", "icecast", "jittered")
COLD_STREAMS = ("paced", "burst", "icecast")
GAP_STREAMS = ("paced", "jittered")
PEERS = ("gst-play", "mpv", "ffplay", "vlc")
PLAYERS = ("kavro",) + PEERS
TITLES = {"kavro": "Kavro", "gst-play": "gst-play-1.0", "mpv": "mpv", "ffplay": "ffplay",
          "vlc": "VLC 3"}
EXECUTABLES = {"gst-play": "gst-play-1.0", "mpv": "mpv", "ffplay": "ffplay", "vlc": "cvlc"}


def log(text):
    print(text, file=sys.stderr, flush=True)


def load_average():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


# -- what a process spends -------------------------------------------------


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime + stime, every thread


def peak_resident_mb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024.0
    return float("nan")


def context_switches(pid):
    """{thread id: (name, voluntary + involuntary switches)} of the threads the
    process has now."""
    counts = {}
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/status" % (pid, task)) as f:
                lines = f.read().splitlines()
        except FileNotFoundError:
            continue  # a thread that ended while we read
        name = lines[0].split(":", 1)[1].strip()
        counts[task] = (name, sum(int(line.split()[1]) for line in lines
                                  if "ctxt_switches" in line))
    return counts


def switches_since(pid, before):
    """{thread name: switches} since `before` (from context_switches): a thread that
    ended in between takes its switches with it, one that began brings all of its own."""
    by_name = {}
    for task, (name, count) in context_switches(pid).items():
        by_name[name] = by_name.get(name, 0) + count - before.get(task, (name, 0))[1]
    return by_name


# -- hearing ------------------------------------------------------------------


def block_rms(data):
    samples = array.array("h")
    samples.frombytes(data)
    if not samples:
        return 0.0
    return math.sqrt(sum(s * s for s in samples) / len(samples)) / 32768.0


def count_gaps(data):
    """Silences in s16 stereo data that hold GAP_STEPS whole silent milliseconds or
    more. Returns (gaps, silent milliseconds in them)."""
    samples = array.array("h")
    samples.frombytes(data[:len(data) - len(data) % FRAME_BYTES])
    step = RATE // 1000 * 2  # 1 ms of both channels
    gaps = silent_ms = run = 0
    for start in range(0, len(samples) - step + 1, step):
        block = samples[start:start + step]
        if max(block) < SILENT_SAMPLE and min(block) > -SILENT_SAMPLE:
            run += 1
            continue
        if run >= GAP_STEPS:
            gaps += 1
            silent_ms += run
        run = 0
    if run >= GAP_STEPS:
        gaps += 1
        silent_ms += run
    return gaps, silent_ms


class Monitor:
    """Records the null sink's monitor from a thread, time-stamping every 10 ms
    block as it arrives, so the measuring thread may wait for other things."""

    def __init__(self, env):
        self.proc = subprocess.Popen(
            ["parec", "-d", "test.monitor", "--raw", "--format=s16le", "--rate=%d" % RATE,
             "--channels=2", "--latency-msec=10"],
            env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
            preexec_fn=desktop._die_with_parent)
        self.blocks = []  # (monotonic time of arrival, bytes)
        self.lock = threading.Condition()
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        size = BLOCK_FRAMES * FRAME_BYTES
        while True:
            data = self.proc.stdout.read(size)
            if not data:
                return
            with self.lock:
                self.blocks.append((time.monotonic(), data))
                self.lock.notify_all()

    def wait_flowing(self, timeout=10.0):
        """Waits until blocks arrive as they are played. A null sink that nobody
        listens to renders seconds at a time, and only its next round takes up the
        recorder's short latency: a player started before then would be heard late."""
        deadline = time.monotonic() + timeout
        with self.lock:
            while not self.blocks:
                left = deadline - time.monotonic()
                if left <= 0:
                    raise JourneyError("the sink's monitor gave nothing within %.0f s" % timeout)
                self.lock.wait(left)
        time.sleep(PRE_ROLL)
        with self.lock:
            if time.monotonic() - self.blocks[-1][0] > 0.1:
                raise JourneyError("the sink's monitor does not flow in 10 ms blocks")

    def wait_silence(self, seconds=0.5, timeout=10.0):
        """Waits until the sink has played `seconds` of silence in a row."""
        needed = int(seconds * 100)
        deadline = time.monotonic() + timeout
        index = quiet = 0
        while quiet < needed:
            with self.lock:
                while index >= len(self.blocks):
                    left = deadline - time.monotonic()
                    if left <= 0:
                        raise JourneyError("no silence within %.0f s" % timeout)
                    self.lock.wait(left)
                data = self.blocks[index][1]
            quiet = quiet + 1 if block_rms(data) <= SOUND_RMS else 0
            index += 1

    def close(self):
        self.proc.kill()
        self.proc.wait()
        self.thread.join(timeout=5)
        self.proc.stdout.close()

    def first_sound(self, since, timeout=FIRST_SOUND_TIMEOUT):
        """Index and time of the first loud block that arrived after `since`."""
        deadline = since + timeout
        index = 0
        while True:
            with self.lock:
                while index >= len(self.blocks):
                    left = deadline - time.monotonic()
                    if left <= 0:
                        raise JourneyError("no sound within %.0f s" % timeout)
                    self.lock.wait(left)
                arrived, data = self.blocks[index]
            if arrived > since and block_rms(data) > SOUND_RMS:
                return index, arrived
            index += 1

    def audio_after(self, index, seconds):
        """`seconds` of what the sink played from block `index` on."""
        wanted = index + int(seconds * 100)
        deadline = time.monotonic() + seconds + 10
        with self.lock:
            while len(self.blocks) < wanted:
                left = deadline - time.monotonic()
                if left <= 0:
                    raise JourneyError("the recorder fell silent")
                self.lock.wait(left)
            return b"".join(data for _, data in self.blocks[index:wanted])


# -- the bench ----------------------------------------------------------------


class Bench:
    def __init__(self, d, kavro_env):
        self.d = d
        self.kavro_env = kavro_env
        self.tmp = d.tmp
        self.runs = 0
        self.vlc_home = None
        self.keeper = None
        self.bus = None
        self.last_log = None  # the log of the player started last
        self.thread_wakeups = {}  # player: [{thread name: wake-ups per second}, one a window]

    def last_log_tail(self, lines=6):
        if not self.last_log:
            return ""
        try:
            return "\n".join(self.d.log(self.last_log).splitlines()[-lines:])
        except OSError:
            return ""

    # .. setting up ..

    def start_streams(self):
        tone = os.path.join(self.tmp, "tone.mp3")
        # Longer than any measurement, so no listener hears the file's loop seam.
        source = "aevalsrc=exprs='0.3*sin(2*PI*440*t)|0.3*sin(2*PI*440*t)':s=%d:d=120" % RATE
        subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i", source,
                        "-c:a", "libmp3lame", "-b:a", "128k", tone], check=True, timeout=120)
        stream_server = os.path.join(ROOT, "tests", "fixtures", "playback", "stream_server.py")
        port = self._serve([stream_server, "--audio", tone], "stream-server")
        base = self.d.station_list_url.rsplit("/", 1)[0]
        self.urls = {
            "paced": "http://127.0.0.1:%d/paced" % port,
            "burst": "http://127.0.0.1:%d/burst" % port,
            "icecast": base + "/sine.mp3",
            "jittered": "http://127.0.0.1:%d/jittered" % port,
        }
        self.lists = {}
        for stream, url in self.urls.items():
            path = os.path.join(self.tmp, "stations-%s.txt" % stream)
            with open(path, "w") as f:
                f.write("Bench %s|%s\n" % (stream, url))
            self.lists[stream] = path

    def _serve(self, argv, name):
        ready = os.path.join(self.tmp, name + ".port")
        self.d.spawn(["/usr/bin/python3"] + argv + ["--ready-file", ready], name + ".log")
        return int(wait_until(lambda: desktop._read(ready), timeout=20, what=name))

    def open_sound_server_to_vlc(self):
        """VLC runs as another user, who cannot enter our runtime folder: it reaches
        the sound server over TCP on the loopback, without a cookie."""
        if not shutil.which(EXECUTABLES["vlc"]):
            return
        import socket
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        subprocess.run(["pactl", "load-module", "module-native-protocol-tcp",
                        "listen=127.0.0.1", "port=%d" % port, "auth-anonymous=1"],
                       env=self.d.env, check=True, capture_output=True, timeout=30)
        self.vlc_pulse = "tcp:127.0.0.1:%d" % port
        self.vlc_home = tempfile.mkdtemp(prefix="kavro-bench-vlc-")
        user = pwd.getpwnam(VLC_USER)
        os.chown(self.vlc_home, user.pw_uid, user.pw_gid)

    def keep_sink_listened_to(self):
        """A recorder that stays through the starts holds the sink at the recorders'
        short latency, so that every player meets the same sink and each
        measurement's own recorder flows at once."""
        self.keeper = subprocess.Popen(
            ["parec", "-d", "test.monitor", "--raw", "--format=s16le", "--rate=%d" % RATE,
             "--channels=2", "--latency-msec=10"],
            env=self.d.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=desktop._die_with_parent)
        self.d.procs.append(self.keeper)  # the desktop ends it by its PID if we do not
        monitor = Monitor(self.d.env)
        try:
            monitor.wait_flowing()
        finally:
            monitor.close()

    def let_sink_go(self):
        """Ends the lasting recorder: a sink held at 10 ms wakes every player a
        hundred times a second, which would swamp their own wake-ups."""
        self.end(self.keeper)

    def connect_bus(self):
        import dbus
        self.bus = dbus.bus.BusConnection(self.d.env["DBUS_SESSION_BUS_ADDRESS"])

    def close(self):
        if self.vlc_home:
            shutil.rmtree(self.vlc_home, ignore_errors=True)

    # .. players ..

    def spawn_peer(self, player, url):
        self.runs += 1
        name = self.last_log = "%s-%d.log" % (player, self.runs)
        env = dict(self.d.env)
        kwargs = {"stdin": subprocess.DEVNULL}
        if player == "gst-play":
            argv = ["gst-play-1.0", url]
        elif player == "mpv":
            argv = ["mpv", "--no-video", "--no-terminal", url]
        elif player == "ffplay":
            argv = ["ffplay", "-nodisp", "-autoexit", "-loglevel", "quiet", url]
            env["SDL_AUDIODRIVER"] = "pulseaudio"
        elif player == "vlc":
            argv = ["cvlc", "--intf", "dummy", "--no-video", url]
            env.pop("DBUS_SESSION_BUS_ADDRESS", None)
            env.update(PULSE_SERVER=self.vlc_pulse, HOME=self.vlc_home,
                       XDG_RUNTIME_DIR=self.vlc_home)
            kwargs.update(user=VLC_USER, group=pwd.getpwnam(VLC_USER).pw_gid, extra_groups=[])
        else:
            raise ValueError(player)
        return self.d.spawn(argv, name, env=env, **kwargs)

    def spawn_kavro(self, stream):
        self.runs += 1
        self.kavro_log = self.last_log = "kavro-%d.log" % self.runs
        env = dict(self.d.env)
        env.update(STARTUP_LOG)
        env.update(self.kavro_env)
        return self.d.spawn([self.d.player_path, "--station-list", self.lists[stream]],
                            self.kavro_log, env=env)

    def kavro_list_shown(self):
        return "station list shown" in self.d.log(self.kavro_log)

    def mpris(self, method, timeout=10.0):
        import dbus
        deadline = time.monotonic() + timeout
        while True:
            try:
                self.bus.call_blocking(MPRIS_NAME, MPRIS_PATH, MPRIS_PLAYER, method, "", (),
                                       timeout=5)
                return
            except dbus.exceptions.DBusException:
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.002)

    def end(self, proc):
        if proc.poll() is None:
            proc.terminate()
            try:
                proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait(timeout=10)
        if proc in self.d.procs:
            self.d.procs.remove(proc)
        time.sleep(0.3)  # the sink drains what the player left in it

    # .. measurements ..

    def first_sound(self, player, stream, gap_seconds):
        """Milliseconds to the first sound, and the gaps in the gap_seconds after it.
        Kavro: running with its list shown, from MPRIS Next; a peer: from its start."""
        proc = None
        monitor = Monitor(self.d.env)
        try:
            if player == "kavro":
                proc = self.spawn_kavro(stream)
                wait_until(self.kavro_list_shown, timeout=30, interval=0.01,
                           what="the station list")
                time.sleep(1.0)  # whatever follows the list's showing is over
            monitor.wait_flowing()
            start = time.monotonic()
            if player == "kavro":
                self.mpris("Next")
            else:
                proc = self.spawn_peer(player, self.urls[stream])
            index, heard = monitor.first_sound(start)
            gaps = count_gaps(monitor.audio_after(index, gap_seconds)) if gap_seconds else (0, 0)
            return (heard - start) * 1000.0, gaps
        finally:
            monitor.close()
            if proc:
                self.end(proc)

    def cold_start(self, stream):
        """Kavro's process start, MPRIS Next as soon as the list is shown, first sound."""
        monitor = Monitor(self.d.env)
        proc = None
        try:
            monitor.wait_flowing()
            start = time.monotonic()
            proc = self.spawn_kavro(stream)
            wait_until(self.kavro_list_shown, timeout=30, interval=0.002,
                       what="the station list")
            self.mpris("Next")
            _, heard = monitor.first_sound(start)
            return (heard - start) * 1000.0
        finally:
            monitor.close()
            if proc:
                self.end(proc)

    def playing_window(self, player, seconds, stopped_seconds):
        """CPU, peak memory and wake-ups while the Icecast station plays; for Kavro
        also wake-ups once it is stopped."""
        monitor = Monitor(self.d.env)
        proc = None
        try:
            monitor.wait_flowing()
            if player == "kavro":
                proc = self.spawn_kavro("icecast")
                wait_until(self.kavro_list_shown, timeout=30, what="the station list")
                start = time.monotonic()
                self.mpris("Next")
            else:
                start = time.monotonic()
                proc = self.spawn_peer(player, self.urls["icecast"])
            monitor.first_sound(start)
            monitor.close()
            monitor = None
            time.sleep(SETTLE)
            pid = proc.pid
            cpu, switches, began = cpu_seconds(pid), context_switches(pid), time.monotonic()
            time.sleep(seconds)
            cpu = cpu_seconds(pid) - cpu
            switches = switches_since(pid, switches)
            span = time.monotonic() - began
            figures = {"cpu": cpu * 60.0 / span, "memory": peak_resident_mb(pid),
                       "wakeups": sum(switches.values()) / span}
            self.thread_wakeups.setdefault(player, []).append(
                {name: count / span for name, count in switches.items()})
            if proc.poll() is not None:
                raise JourneyError("%s ended while playing" % player)
            if player == "kavro":
                self.mpris("Stop")
                monitor = Monitor(self.d.env)
                monitor.wait_flowing()
                monitor.wait_silence()
                monitor.close()
                monitor = None
                time.sleep(2.0)
                switches, began = context_switches(pid), time.monotonic()
                time.sleep(stopped_seconds)
                figures["stopped"] = (sum(switches_since(pid, switches).values()) /
                                      (time.monotonic() - began))
            return figures
        finally:
            if monitor:
                monitor.close()
            if proc:
                self.end(proc)


# -- figures and the table ----------------------------------------------------


class Cell:
    def __init__(self):
        self.values = []
        self.loads = []
        self.failures = []
        self.extra = []  # silent milliseconds beside gap counts

    def add(self, value, extra=None):
        self.values.append(value)
        self.loads.append(load_average())
        if extra is not None:
            self.extra.append(extra)

    def fail(self, why):
        self.failures.append(why)
        self.loads.append(load_average())

    def median(self):
        return statistics.median(self.values) if self.values else None

    def text(self, digits):
        if not self.values and not self.failures:
            return ""
        load = "load %.1f" % statistics.median(self.loads)
        if not self.values:
            return "failed %d/%d, %s" % (len(self.failures), len(self.failures), load)
        form = "%%.%df" % digits
        text = form % self.median()
        if len(self.values) > 1:
            text += " (%s–%s)" % (form % min(self.values), form % max(self.values))
        if self.extra:
            text += ", %.0f ms silent" % statistics.median(self.extra)
        if self.failures:
            text += " failed %d/%d" % (len(self.failures), len(self.failures) + len(self.values))
        return text + ", " + load


ROWS = [
    # key, figure, unit, digits, what it spans
    ("first-paced", "first sound, paced MP3 without burst", "ms", 0,
     "Kavro: running with its list shown, MPRIS Next sent → first 10 ms block louder "
     "than %.3f RMS at the sink's monitor; peers: process start → the same" % SOUND_RMS),
    ("first-burst", "first sound, 64 KB burst", "ms", 0, "as above"),
    ("first-icecast", "first sound, Icecast 2 (its own first byte ~300 ms)", "ms", 0,
     "as above"),
    ("first-jittered", "first sound, jittered ±100 ms", "ms", 0, "as above"),
    ("cold-paced", "program start + MPRIS Next, paced", "ms", 0,
     "Kavro's process start → \"station list shown\" in its log → MPRIS Next → first sound; "
     "Kavro / best against the peers' process start on the same stream"),
    ("cold-burst", "program start + MPRIS Next, burst", "ms", 0, "as above"),
    ("cold-icecast", "program start + MPRIS Next, Icecast 2", "ms", 0, "as above"),
    ("cpu", "CPU while playing Icecast 2", "s per minute", 2,
     "user + system time of the whole process over the window, which opens %.0f s after "
     "the first sound" % SETTLE),
    ("memory", "peak resident memory while playing", "MB", 1,
     "VmHWM: process start → end of that window"),
    ("wakeups", "wake-ups per second while playing", "per s", 0,
     "voluntary + involuntary context switches of all threads over that window"),
    ("stopped", "wake-ups per second, stopped", "per s", 1,
     "the same, over a window opening 2 s after the sink fell silent after MPRIS Stop"),
    ("gaps-paced", "gaps after the first sound, paced (steady)", "count", 0,
     "silences at the sink holding %d whole ms or more without a sample above -60 dBFS "
     "(so every silence of 10 ms), first sound → {gap} s later; beside it the silent ms"
     % GAP_STEPS),
    ("gaps-jittered", "gaps after the first sound, jittered", "count", 0, "as above"),
]
# Rows whose peers' figures are those of another row: Kavro's cold start is set
# against the peers' own process start.
PEER_ROW = {"cold-paced": "first-paced", "cold-burst": "first-burst",
            "cold-icecast": "first-icecast"}


def kavro_over_best(cells, key):
    kavro = cells[key]["kavro"].median()
    peer_key = PEER_ROW.get(key, key)
    peers = [(cells[peer_key][p].median(), p) for p in PEERS
             if cells[peer_key][p].median() is not None]
    if kavro is None or not peers:
        return ""
    best, who = min(peers)
    if best == 0:
        return "equal (0)" if kavro == 0 else "%g against the best's 0" % kavro
    return "%.2f × %s" % (kavro / best, TITLES[who])


def print_table(cells, installed, players, thread_wakeups, args):
    print()
    header = ["figure", "unit"] + [TITLES[p] for p in PLAYERS] + ["Kavro / best"]
    print("| " + " | ".join(header) + " |")
    print("|" + "---|" * len(header))
    for key, figure, unit, digits, _ in ROWS:
        row = [figure, unit]
        for player in PLAYERS:
            if not installed[player]:
                row.append("not installed")
            elif player not in players:
                row.append("not run")
            else:
                row.append(cells[key][player].text(digits))
        row.append(kavro_over_best(cells, key))
        print("| " + " | ".join(row) + " |")
    print()
    print("What each figure spans:")
    for key, figure, unit, digits, span in ROWS:
        print("  %-50s %s" % (figure, span.format(gap=args.gap_seconds)))
    print("Wake-ups per second while playing, by thread name (median of the windows):")
    for player in players:
        windows = thread_wakeups.get(player, [])
        names = {name for window in windows for name in window}
        rates = sorted(((statistics.median([w.get(name, 0.0) for w in windows]), name)
                        for name in names), reverse=True)
        print("  %-13s %s" % (TITLES[player], ", ".join(
            "%s %.0f" % (name, rate) for rate, name in rates[:8] if rate >= 0.5) or "-"))
    print("While the starts run, a recorder of the sink's monitor stays on and holds the sink "
          "at 10 ms; the windows run without it, since it wakes every player 100 times a second.")
    print("Medians of %d starts and of %d windows of %.0f s (Kavro stopped: %.0f s), "
          "(minimum–maximum), with the 1-minute load average (median of the runs)." %
          (args.starts, args.windows, args.window_seconds, args.stopped_seconds))


# -- environment --------------------------------------------------------------


def first_line(argv, **kwargs):
    try:
        out = subprocess.run(argv, capture_output=True, text=True, timeout=30, **kwargs)
        lines = (out.stdout or out.stderr).strip().splitlines()
        return lines[0] if lines else "?"
    except (OSError, subprocess.SubprocessError):
        return "?"


def print_environment(build_dir, installed, kavro_env):
    with open("/proc/cpuinfo") as f:
        model = next((line.split(":", 1)[1].strip() for line in f
                      if line.startswith("model name")), "?")
    commit = first_line(["git", "-C", ROOT, "log", "-1", "--format=%h %cd", "--date=iso"])
    print("Kavro Radio beside its peers, %s" % time.strftime("%Y-%m-%d %H:%M:%S %Z"))
    print("  machine   %s, %d cores, Linux %s" % (model, os.cpu_count(), platform.release()))
    print("  load      %s (1, 5, 15 minutes)" % " ".join(open("/proc/loadavg").read().split()[:3]))
    print("  Kavro     %s (%s), tree at %s" % (
        first_line([os.path.join(build_dir, "src", "kavro-radio"), "--version"]),
        os.path.join(build_dir, "src", "kavro-radio"), commit))
    if kavro_env:
        print("            with %s" % " ".join(kavro_env))
    versions = {
        "gst-play": lambda: first_line(["gst-play-1.0", "--version"]),
        "mpv": lambda: first_line(["mpv", "--version"]),
        "ffplay": lambda: first_line(["ffplay", "-version"]),
        "vlc": lambda: first_line(["cvlc", "--version"], user=VLC_USER),
    }
    for peer in PEERS:
        text = versions[peer]() if installed[peer] else "not installed: run scripts/deps --bench"
        print("  %-9s %s" % (TITLES[peer], text))
    print("  sound     %s, null sink at %d Hz" % (first_line(["pulseaudio", "--version"]), RATE))
    sys.stdout.flush()


# -- one repetition -------------------------------------------------------------


def measure(bench, failing, what, job):
    """job's value, or None when it failed; then each cell in `failing` counts a
    failed run. A run that fails does not end the bench."""
    bench.last_log = None
    try:
        return job()
    except Exception as error:  # a D-Bus error among others
        log("  %s: failed: %s: %s" % (what, type(error).__name__, error))
        tail = bench.last_log_tail()
        if tail:
            log("    the end of %s:\n    %s" % (bench.last_log, tail.replace("\n", "\n    ")))
        for cell in failing:
            cell.fail(str(error))
        return None


def run_starts(bench, cells, players, gap_seconds):
    """Every player once on every stream, Kavro's cold start among them."""
    for stream in STREAMS:
        order = list(players)
        if stream in COLD_STREAMS:
            order.insert(len(order) // 2, "kavro-cold")
        for player in order:
            if player == "kavro-cold":
                cell = cells["cold-" + stream]["kavro"]
                value = measure(bench, [cell], "kavro cold " + stream,
                                lambda: bench.cold_start(stream))
                if value is not None:
                    cell.add(value)
                    log("  %-8s %-9s cold start  %6.0f ms" % ("kavro", stream, value))
                continue
            seconds = gap_seconds if stream in GAP_STREAMS else 0
            first = cells["first-" + stream][player]
            gaps = cells["gaps-" + stream][player] if seconds else None
            result = measure(bench, [first] + ([gaps] if gaps else []), "%s %s" % (player, stream),
                             lambda: bench.first_sound(player, stream, seconds))
            if result is None:
                continue
            ms, (count, silent_ms) = result
            first.add(ms)
            line = "  %-8s %-9s first sound %6.0f ms" % (player, stream, ms)
            if gaps:
                gaps.add(count, silent_ms)
                line += ", %d gaps (%d ms)" % (count, silent_ms)
            log(line)


def run_windows(bench, cells, players, args):
    """Every player once through a playing window."""
    for player in players:
        keys = ["cpu", "memory", "wakeups"] + (["stopped"] if player == "kavro" else [])
        figures = measure(bench, [cells[key][player] for key in keys], "%s window" % player,
                          lambda: bench.playing_window(player, args.window_seconds,
                                                       args.stopped_seconds))
        if figures is None:
            continue
        for key, value in figures.items():
            cells[key][player].add(value)
        log("  %-8s %s" % (player, ", ".join("%s %.2f" % item for item in figures.items())))


# -- main ---------------------------------------------------------------------


def turned(players, by):
    by %= len(players)
    return players[by:] + players[:by]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build_dir")
    parser.add_argument("--quick", action="store_true",
                        help="few repetitions and short windows: about ten minutes")
    parser.add_argument("--starts", type=int, help="starts per player and stream (9)")
    parser.add_argument("--windows", type=int, help="playing windows per player (7)")
    parser.add_argument("--window-seconds", type=float, help="length of each window (60)")
    parser.add_argument("--stopped-seconds", type=float, help="Kavro's stopped window (20)")
    parser.add_argument("--gap-seconds", type=float,
                        help="how long after the first sound gaps are counted (30)")
    parser.add_argument("--players", default=",".join(PLAYERS),
                        help="which to run, of %s" % ",".join(PLAYERS))
    parser.add_argument("--kavro-env", action="append", default=[], metavar="NAME=VALUE",
                        help="an environment variable for Kavro alone (repeatable)")
    args = parser.parse_args()
    chosen = args.players.split(",")
    unknown = sorted(set(chosen) - set(PLAYERS))
    if unknown or "kavro" not in chosen:
        parser.error("--players takes kavro and any of %s" % ", ".join(PEERS))
    if any("=" not in item for item in args.kavro_env):
        parser.error("--kavro-env takes NAME=VALUE")
    defaults = ({"starts": 3, "windows": 2, "window_seconds": 10, "stopped_seconds": 5,
                 "gap_seconds": 6} if args.quick else
                {"starts": 9, "windows": 7, "window_seconds": 60, "stopped_seconds": 20,
                 "gap_seconds": 30})
    for key, value in defaults.items():
        if getattr(args, key) is None:
            setattr(args, key, value)
    build_dir = os.path.abspath(args.build_dir)

    program = os.path.join(build_dir, "src", "kavro-radio")
    if not os.access(program, os.X_OK):
        sys.exit("compare.py: no program at %s: build it first" % program)
    program_time = os.stat(program).st_mtime
    installed = {p: shutil.which(EXECUTABLES[p]) is not None for p in PEERS}
    installed["kavro"] = True
    missing = [EXECUTABLES[p] for p in PEERS if not installed[p]]
    if missing:
        log("compare.py: %s not installed; scripts/deps --bench installs them (as root)" %
            ", ".join(missing))
    print_environment(build_dir, installed, args.kavro_env)

    players = [p for p in PLAYERS if installed[p] and p in chosen]
    cells = {key: {p: Cell() for p in PLAYERS} for key, *_ in ROWS}
    began = time.monotonic()
    with desktop.Desktop(build_dir, demo=True) as d:
        bench = Bench(d, dict(item.split("=", 1) for item in args.kavro_env))
        try:
            bench.start_streams()
            bench.open_sound_server_to_vlc()
            bench.keep_sink_listened_to()
            bench.connect_bus()
            for rep in range(args.starts):
                log("starts %d of %d (%.0f s in, load %.1f)" %
                    (rep + 1, args.starts, time.monotonic() - began, load_average()))
                run_starts(bench, cells, turned(players, rep), args.gap_seconds)
            bench.let_sink_go()
            for rep in range(args.windows):
                log("windows %d of %d (%.0f s in, load %.1f)" %
                    (rep + 1, args.windows, time.monotonic() - began, load_average()))
                run_windows(bench, cells, turned(players, rep), args)
        finally:
            bench.close()

    print_table(cells, installed, players, bench.thread_wakeups, args)
    if os.stat(program).st_mtime != program_time:
        print("The program was rebuilt during the run: its figures mix two builds.")
    print("Run took %.1f minutes." % ((time.monotonic() - began) / 60.0))


if __name__ == "__main__":
    main()
