"""End-to-end journeys of the built player, as a person uses it: a real X server
with a window manager and a panel, a real tray host on the session bus, a real
sound server, the demo Icecast server, and xdotool for the pointer and keys.

Run one journey: /usr/bin/python3 journeys.py BUILD_DIR JourneyName
"""

import json
import math
import re
import signal
import socket
import os
import subprocess
import sys
import time
import unittest

import dbus

import desktop
from desktop import WORK_AREA, JourneyError, wait_until


def ListServer(list_text):
    return desktop.ListServer(BUILD_DIR, list_text)

BUILD_DIR = os.environ.get("KAVRO_BUILD_DIR", "")
STRIP = (264, 20)
# The strip's columns: the slider's panel, the zones' centres.
PANEL = (108, 3, 64, 12)
PLAY, STOP, EJECT = (22, 10), (45, 10), (73, 10)
CLOSE, MINIMISE, GRIP = (255, 5), (255, 12), (5, 10)
STARTUP_LOG = {"QT_LOGGING_RULES": "kavro.startup.info=true"}
STATUS = (177, 4, 67, 10)
OPEN_BUTTON = (207 + 25, 39 + 10)
# The cubic volume curve: the amplitude at a volume of v out of 100.
def gain(volume):
    return (volume / 100.0) ** 3


def slider_thumb_column(d):
    """The screen column of the slider thumb's centre, read off the screen: the
    thumb is the only neutral grey in the panel's middle row; the track is teal."""
    left, top, _, _ = d.geometry(d.strip)
    row = d.pixels((left + PANEL[0], top + PANEL[1] + 6, PANEL[2], 1))
    grey = [x for x, (r, g, b) in enumerate(row)
            if max(r, g, b) - min(r, g, b) < 20 and r > 110]
    if not grey:
        return None
    return left + PANEL[0] + (min(grey) + max(grey)) / 2.0


def thumb_column_for(d, value):
    # The slider sits at (-6, -1) in the panel; its thumb centre runs from 11 to 63.
    left, _, _, _ = d.geometry(d.strip)
    return left + PANEL[0] - 6 + 11 + value * 52 / 100.0


class Journey(unittest.TestCase):
    demo = True

    def setUp(self):
        self.d = desktop.Desktop(BUILD_DIR, demo=self.demo)
        self.d.__enter__()
        self.addCleanup(self.d.close)

    def shot(self, moment):
        self.d.screenshot("%s-%s" % (type(self).__name__, moment))

    def start(self, url=None):
        self.d.start_player(station_list_url=url, extra_env=STARTUP_LOG)

    def wait_list_loaded(self):
        return wait_until(lambda: "station list shown" in self.d.player_log(), timeout=30,
                          what="the station list")

    def wait_player_ended(self, timeout=15):
        return wait_until(lambda: self.d.player.poll() is not None, timeout=timeout,
                          what="the player to end")


class Start(Journey):
    demo = False

    def test_strip_appears_centred_loads_the_list_and_shows_volume_50(self):
        server = ListServer("Alpha|http://127.0.0.1:9/a\nBeta|http://127.0.0.1:9/b\n")
        self.addCleanup(server.close)
        self.start(server.url)
        self.assertEqual(self.d.geometry(self.d.strip),
                         ((1280 - 264) // 2, (1024 - 20) // 2, 264, 20))
        self.wait_list_loaded()
        self.assertIn("station list shown: 2 stations", self.d.player_log())
        wait_until(lambda: slider_thumb_column(self.d), what="the slider's thumb")
        self.assertAlmostEqual(slider_thumb_column(self.d), thumb_column_for(self.d, 50),
                               delta=1.5)
        self.shot("started")


class Drag(Journey):
    demo = False

    def drag_grip_to(self, x, y):
        """Drags the grip so the strip's top-left corner would land at (x, y)."""
        left, top, _, _ = self.d.geometry(self.d.strip)
        start = (left + GRIP[0], top + GRIP[1])
        goal = (x + GRIP[0], y + GRIP[1])
        steps = [(start[0] + (goal[0] - start[0]) * i // 8, start[1] + (goal[1] - start[1]) * i // 8)
                 for i in range(1, 9)]
        self.d.drag(start, steps)
        time.sleep(0.2)
        return self.d.geometry(self.d.strip)[:2]

    def test_the_grip_moves_the_strip_which_snaps_to_the_work_area_and_lets_go(self):
        server = ListServer("Alpha|http://127.0.0.1:9/a\n")
        self.addCleanup(server.close)
        self.start(server.url)
        self.wait_list_loaded()
        left, top, right, bottom = WORK_AREA
        w, h = STRIP
        cases = [
            ("near the left edge", (left + 29, 400), (left, 400)),
            ("past the left edge's reach", (left + 31, 400), (left + 31, 400)),
            ("near the top edge", (500, top + 29), (500, top)),
            ("near the right edge", (right - w - 29, 400), (right - w, 400)),
            ("near the bottom edge, above the panel", (500, bottom - h - 29), (500, bottom - h)),
            ("past the bottom edge's reach", (500, bottom - h - 31), (500, bottom - h - 31)),
            ("into a corner", (left + 10, top + 10), (left, top)),
        ]
        for name, target, expected in cases:
            with self.subTest(name):
                self.assertEqual(self.drag_grip_to(*target), expected)
        self.shot("snapped-in-corner")


class Tray:
    """The player's tray icon as the desktop's tray host sees it, over D-Bus."""

    ITEM = "org.kde.StatusNotifierItem"
    MENU = "com.canonical.dbusmenu"

    def __init__(self, d):
        self.d = d
        self.bus = dbus.bus.BusConnection(d.env["DBUS_SESSION_BUS_ADDRESS"])

    def service(self):
        lines = [l.split(" ", 1)[1] for l in self.d.log("watcher.log").splitlines()
                 if l.startswith("registered ")]
        return lines[-1] if lines else None

    def unregistered(self):
        return "unregistered" in self.d.log("watcher.log")

    def _item(self):
        service = wait_until(self.service, what="the tray icon")
        name, _, path = service.partition("/")
        return self.bus.get_object(name, "/" + (path or "StatusNotifierItem"))

    def prop(self, name):
        return self._item().Get(self.ITEM, name, dbus_interface=dbus.PROPERTIES_IFACE)

    def icon(self):
        return bytes(bytearray(self.prop("IconPixmap")[0][2]))

    def _menu(self):
        name = self.service().partition("/")[0]
        return self.bus.get_object(name, str(self.prop("Menu")))

    def menu_items(self):
        _, layout = self._menu().GetLayout(0, -1, dbus.Array([], signature="s"),
                                           dbus_interface=self.MENU)
        items = {}
        for child in layout[2]:
            ident, props = int(child[0]), child[1]
            if "label" in props:
                items[str(props["label"])] = ident
        return items

    def choose(self, label):
        ident = self.menu_items()[label]
        self._menu().Event(dbus.Int32(ident), "clicked", dbus.String("", variant_level=1),
                           dbus.UInt32(0), dbus_interface=self.MENU)


class PlayingJourney(Journey):
    """Starts the player on the demo list and chooses the first demo station."""

    def choose_station(self, letters="kav"):
        self.start()
        self.wait_list_loaded()
        self.d.click_strip(*EJECT)
        picker = wait_until(lambda: self.d.find_window("방송국 선택"), what="the picker")
        self.d.type(letters)
        self.shot("picker-completed")
        left, top, _, _ = self.d.geometry(picker)
        self.d.click(left + OPEN_BUTTON[0], top + OPEN_BUTTON[1])
        wait_until(lambda: not self.d.window_visible(picker), what="the picker to close")
        self.d.wait_for_sound(threshold=0.003)

    def status_has_text(self):
        left, top, _, _ = self.d.geometry(self.d.strip)
        pixels = self.d.pixels((left + STATUS[0], top + STATUS[1], STATUS[2], STATUS[3]))
        return sum(1 for r, g, b in pixels if r + g + b < 300) > 10


class Choose(PlayingJourney):
    def test_eject_type_open_plays_the_station_and_the_tray_animates(self):
        self.choose_station("kav")
        wait_until(self.status_has_text, what="the status text")
        self.shot("playing")
        tray = Tray(self.d)
        frames = set()
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline and len(frames) < 3:
            frames.add(tray.icon())
            time.sleep(0.2)
        self.assertEqual(len(frames), 3, "the tray icon steps through its three frames")
        self.assertGreater(self.d.level(1.0), 0.003)


class Volume(PlayingJourney):
    def test_left_lowers_the_sound_as_the_curve_says_and_right_brings_it_back(self):
        self.choose_station("kav")
        self.d.activate(self.d.strip)
        at_50 = self.d.level(3.0)
        self.d.key("Left", "Left", "Left", "Left", window=self.d.strip)
        wait_until(lambda: abs(slider_thumb_column(self.d) - thumb_column_for(self.d, 30)) < 1.5,
                   what="the slider at 30")
        time.sleep(0.5)
        at_30 = self.d.level(3.0)
        self.shot("volume-30")
        expected = gain(30) / gain(50)
        self.assertAlmostEqual(at_30 / at_50, expected, delta=expected * 0.35)

        self.d.key("Right", "Right", "Right", "Right", window=self.d.strip)
        wait_until(lambda: abs(slider_thumb_column(self.d) - thumb_column_for(self.d, 50)) < 1.5,
                   what="the slider back at 50")
        time.sleep(0.5)
        back = self.d.level(3.0)
        self.assertAlmostEqual(back / at_50, 1.0, delta=0.35)


class StopAndPlay(PlayingJourney):
    def test_stop_silences_the_sink_and_play_brings_the_sound_back(self):
        self.choose_station("kav")
        self.d.click_strip(*STOP)
        self.d.wait_for_silence()
        self.shot("stopped")
        self.d.click_strip(*PLAY)
        self.d.wait_for_sound(threshold=0.003)
        self.shot("playing-again")


class TrayJourney(Journey):
    demo = False

    def test_down_hides_the_strip_and_the_tray_menu_brings_it_back_resets_and_exits(self):
        server = ListServer("Alpha|http://127.0.0.1:9/a\n")
        self.addCleanup(server.close)
        self.start(server.url)
        self.wait_list_loaded()
        tray = Tray(self.d)
        self.assertEqual(tray.prop("ToolTip")[2], "Kavro Radio")
        items = tray.menu_items()
        self.assertIn("라디오 보이기(_V)", items)
        self.assertIn("종료(_X)", items)

        # Somewhere of our own, then into the tray with the Down key.
        strip = self.d.strip
        self.d.activate(strip)
        where = self.d.geometry(strip)
        self.d.key("Down", window=strip)
        wait_until(lambda: not self.d.window_visible(strip), what="the strip to hide")
        self.shot("in-tray")

        tray.choose("라디오 보이기(_V)")
        wait_until(lambda: self.d.window_visible(strip), what="the strip to come back")
        self.assertEqual(self.d.geometry(strip), where)

        tray.choose("라디오 위치 초기화")
        wait_until(lambda: self.d.geometry(strip)[:2] == (0, 0), what="the strip at 0, 0")
        self.shot("reset")

        tray.choose("종료(_X)")
        self.wait_player_ended()
        self.assertEqual(self.d.player.returncode, 0)
        wait_until(tray.unregistered, what="the tray icon to go")


class Faults(Journey):
    def find_box(self, title, size_not=STRIP):
        """A message box: a window of that title that is not the strip."""
        def look():
            ids = self.d._run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % title],
                              check=False).stdout.split()
            for window in ids:
                if self.d.geometry(window)[2:] != size_not:
                    return window
            return None
        return wait_until(look, timeout=30, what="the box '%s'" % title)

    def press_ok(self, box):
        self.d.activate(box)
        wait_until(lambda: self.d._run(["xdotool", "getactivewindow"], check=False)
                   .stdout.strip() == str(int(box)), what="the box to take the focus")
        self.d.key("Return")
        wait_until(lambda: not self.d.window_visible(box), what="the box to close")

    def test_an_unreachable_station_list_shows_the_failure_and_ends_after_ok(self):
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        self.start("http://127.0.0.1:%d/radio.cfg" % port)
        box = self.find_box("KavroRadio v3")
        self.shot("list-unreachable")
        self.assertIsNone(self.d.player.poll(), "the program waits for OK")
        self.press_ok(box)
        self.wait_player_ended()
        # It ended because of the list: a failure, said on standard error too.
        self.assertEqual(self.d.player.returncode, 1)
        self.assertIn("kavro-radio: ", self.d.player_log())
        self.assertIn("127.0.0.1", self.d.player_log())

    def test_a_list_file_that_cannot_be_read_names_itself_and_ends_with_status_1(self):
        missing = os.path.join(self.d.tmp, "no-such-list.txt")
        fifo = os.path.join(self.d.tmp, "list.fifo")
        os.mkfifo(fifo)  # no writer: opening it to read would wait for ever
        # The system's reason comes in the desktop's language; the program's own is English.
        for path, reason in ((missing, "Cannot read " + missing + ": "),
                             (fifo, fifo + " is a named pipe (FIFO), not a station list")):
            self.start(path)
            box = self.find_box("KavroRadio v3")
            self.shot("list-file-" + os.path.basename(path))
            log = self.d.player_log()
            self.assertIn(path, log)
            self.assertIn(reason, log)
            self.press_ok(box)
            self.wait_player_ended()
            self.assertEqual(self.d.player.returncode, 1)

    def test_a_line_without_its_address_is_reported_once_after_every_other_entry(self):
        base = self.d.station_list_url.rsplit("/", 1)[0]
        server = ListServer("Sine|%s/sine.mp3\n\nno address\nBeep|%s/beep.aac\n" % (base, base))
        self.addCleanup(server.close)
        self.start(server.url)
        box = self.find_box("Kavro Radio")
        self.shot("list-index-error")
        self.press_ok(box)
        self.assertIn("station list shown: 2 stations, then an error", self.d.player_log())
        self.assertIsNone(self.d.player.poll(), "the program goes on")

    def test_the_streams_server_killed_and_restarted_gives_sound_again_without_a_click(self):
        tone = os.path.join(self.d.tmp, "tone.mp3")
        subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                        "sine=frequency=330:sample_rate=44100:duration=20", "-ac", "2",
                        "-c:a", "libmp3lame", "-b:a", "128k", tone], check=True)
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        server_script = os.path.join(desktop.ROOT, "tests", "fixtures", "playback",
                                     "stream_server.py")

        def serve():
            return self.d.spawn(["/usr/bin/python3", server_script, "--port", str(port),
                                 "--audio", tone], "stream.log")

        streams = serve()
        wait_until(lambda: self._port_open(port), what="the stream server")
        lists = ListServer("Tone|http://127.0.0.1:%d/paced\n" % port)
        self.addCleanup(lists.close)
        self.start(lists.url)
        self.wait_list_loaded()
        self.d.click_strip(*EJECT)
        picker = wait_until(lambda: self.d.find_window("방송국 선택"), what="the picker")
        self.d.type("to")
        left, top, _, _ = self.d.geometry(picker)
        self.d.click(left + OPEN_BUTTON[0], top + OPEN_BUTTON[1])
        self.d.wait_for_sound(threshold=0.003)

        streams.send_signal(signal.SIGKILL)
        streams.wait()
        self.d.wait_for_silence(timeout=20)
        self.shot("server-gone")
        serve()
        self.d.wait_for_sound(threshold=0.003, timeout=40)
        self.shot("server-back")

    @staticmethod
    def _port_open(port):
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return True
        except OSError:
            return False


class DesktopJourney(Journey):
    """A journey on a desktop with parts turned off or on: the class's settings
    override the Desktop's."""
    demo = False
    desktop_settings = {}

    def setUp(self):
        self.d = desktop.Desktop(BUILD_DIR, demo=self.demo)
        for name, value in self.desktop_settings.items():
            setattr(self.d, name, value)
        self.d.__enter__()
        self.addCleanup(self.d.close)

    def start_on_a_list(self):
        server = ListServer("Alpha|http://127.0.0.1:9/a\nBeta|http://127.0.0.1:9/b\n")
        self.addCleanup(server.close)
        self.start(server.url)
        self.wait_list_loaded()
        return server

    def end_player(self):
        self.d.player.send_signal(signal.SIGTERM)
        self.wait_player_ended()

    def windows(self):
        """Every window on the screen: (id, left, top, width, height), from the root down."""
        out = self.d._run(["xwininfo", "-root", "-tree"]).stdout
        found = []
        for line in out.splitlines():
            match = re.search(r"^\s*(0x[0-9a-f]+) .*\s(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)\s*$",
                              line)
            if match:
                window, w, h, x, y = match.groups()
                found.append((window, int(x), int(y), int(w), int(h)))
        return found

    def wm_state(self, window):
        out = self.d._run(["xprop", "-id", window, "WM_STATE", "_NET_WM_STATE"], check=False).stdout
        return out

    def tray_icon_window(self):
        """Our icon's window, embedded in the panel's XEmbed tray and shown there."""
        for window in self.d._run(["xdotool", "search", "--class", "kavro-radio"],
                                  check=False).stdout.split():
            if window == self.d.strip:
                continue
            try:
                left, top, w, h = self.d.geometry(window)
            except (JourneyError, KeyError):
                continue
            if w <= 48 and h <= 48 and top >= WORK_AREA[3] and self.d.window_visible(window):
                return (window, left + w // 2, top + h // 2)
        return None


class Terminate(DesktopJourney):
    def test_sigterm_closes_the_program_with_status_0_and_takes_the_tray_icon_away(self):
        self.start_on_a_list()
        tray = Tray(self.d)
        wait_until(tray.service, what="the tray icon")
        self.d.player.send_signal(signal.SIGTERM)
        self.wait_player_ended()
        self.assertEqual(self.d.player.returncode, 0)
        wait_until(tray.unregistered, what="the tray icon to go")


class PickerDropDown(DesktopJourney):
    ARROW = (16 + 189 - 8, 39 + 10)
    FIELD = (16, 39, 189, 21)

    def drop_down(self, picker):
        """The drop-down list's window: as wide as the field, and not the picker."""
        for window, x, y, w, h in self.windows():
            if abs(w - self.FIELD[2]) <= 2 and h > self.FIELD[3] and int(window, 16) != picker \
                    and self.d.window_visible(window):
                return (x, y, w, h)
        return None

    def test_the_list_drops_down_under_its_field_on_the_first_opening_of_each_start(self):
        for start in range(3):
            with self.subTest(start=start):
                self.start_on_a_list()
                self.d.click_strip(*EJECT)
                picker = wait_until(lambda: self.d.find_window("방송국 선택"), what="the picker")
                left, top, _, _ = self.d.geometry(picker)
                self.d.click(left + self.ARROW[0], top + self.ARROW[1])
                found = wait_until(lambda: self.drop_down(int(picker)), what="the drop-down")
                self.shot("drop-down-%d" % start)
                field_left = left + self.FIELD[0]
                field_bottom = top + self.FIELD[1] + self.FIELD[3]
                self.assertLessEqual(abs(found[0] - field_left), 2, found)
                self.assertLessEqual(abs(found[1] - field_bottom), 3, found)
                self.d.key("Escape")
                self.end_player()


class TrayDoubleClick(DesktopJourney):
    desktop_settings = {"systray": True, "watcher": False}

    def test_a_double_click_on_the_xembed_icon_brings_the_strip_back_every_time(self):
        self.start_on_a_list()
        icon = wait_until(self.tray_icon_window, what="the icon in the panel's tray")
        strip = self.d.strip
        # The minimise zone puts the strip away each time: a key pressed on a window
        # that hides under it can be left held down in the X server, and its
        # repeats would put the strip away again.
        for interval in (40, 80, 120, 160, 200) * 3:
            with self.subTest(interval=interval):
                self.d.click_strip(*MINIMISE)
                wait_until(lambda: not self.d.window_visible(strip), what="the strip to hide")
                self.d._run(["xdotool", "mousemove", "--sync", str(icon[1]), str(icon[2])])
                self.d._run(["xdotool", "click", "--repeat", "2", "--delay", str(interval), "1"])
                wait_until(lambda: self.d.window_visible(strip), timeout=3,
                           what="the strip back after a double-click %d ms apart" % interval)


class TrayClick(DesktopJourney):
    desktop_settings = {"systray": True, "watcher": False}

    def test_a_click_on_the_xembed_icon_hides_the_strip_and_the_next_brings_it_back(self):
        self.start_on_a_list()
        icon = wait_until(self.tray_icon_window, what="the icon in the panel's tray")
        strip = self.d.strip
        self.d._run(["xdotool", "mousemove", "--sync", str(icon[1]), str(icon[2])])
        for _ in range(2):
            self.d._run(["xdotool", "click", "1"])
            wait_until(lambda: not self.d.window_visible(strip), what="the strip hidden by a click")
            self.shot("hidden")
            self.d._run(["xdotool", "click", "1"])
            wait_until(lambda: self.d.window_visible(strip), what="the strip back after a click")


class NoTrayHost(DesktopJourney):
    desktop_settings = {"panel": False, "watcher": False}

    def test_without_a_tray_down_iconifies_and_with_one_it_hides_into_it(self):
        self.start_on_a_list()
        strip = self.d.strip
        self.d.activate(strip)
        self.d.key("Down", window=strip)
        wait_until(lambda: "Iconic" in self.wm_state(strip), what="the strip iconified")
        self.assertNotIn("_NET_WM_STATE_SKIP_TASKBAR", self.wm_state(strip))
        self.assertIn("_NET_WM_STATE_HIDDEN", self.wm_state(strip))
        self.shot("iconified")

        # Back from the taskbar's side, then a tray arrives: the minimise zone now
        # hides the strip into it.
        self.d.activate(strip)
        wait_until(lambda: self.d.window_visible(strip), what="the strip restored")
        self.d.start_panel(systray=True)
        icon = wait_until(self.tray_icon_window, what="the icon in the new tray")
        self.d.click_strip(*MINIMISE)
        wait_until(lambda: not self.d.window_visible(strip), what="the strip to hide")
        self.assertNotIn("Iconic", self.wm_state(strip))
        self.d._run(["xdotool", "mousemove", "--sync", str(icon[1]), str(icon[2])])
        self.d._run(["xdotool", "click", "--repeat", "2", "--delay", "80", "1"])
        wait_until(lambda: self.d.window_visible(strip), what="the strip back from the tray")


class TrayReset(DesktopJourney):
    def test_reset_from_the_tray_shows_the_strip_at_the_corner(self):
        self.start_on_a_list()
        tray = Tray(self.d)
        wait_until(tray.service, what="the tray icon")
        strip = self.d.strip
        self.d.click_strip(*MINIMISE)
        wait_until(lambda: not self.d.window_visible(strip), what="the strip in the tray")
        tray.choose("라디오 위치 초기화")
        wait_until(lambda: self.d.window_visible(strip), what="the strip back")
        wait_until(lambda: self.d.geometry(strip)[:2] == (0, 0), what="the strip at 0, 0")
        self.assertNotIn("Iconic", self.wm_state(strip))

        # The corner is kept for the next start, not left to the window manager.
        self.end_player()
        self.start_on_a_list()
        wait_until(lambda: self.d.geometry(self.d.strip)[:2] == (0, 0), timeout=3,
                   what="the strip back at 0, 0 after a restart")


def has_hangul(text):
    return any("\uac00" <= c <= "\ud7a3" or "\u1100" <= c <= "\u11ff" or "\u3130" <= c <= "\u318f"
               for c in text)


class SecondStart(Journey):
    """One player per session: a second start shows the running strip, hands it
    the list it was given, and ends."""
    demo = False

    def visible_strips(self):
        return self.d._run(["xdotool", "search", "--onlyvisible", "--name", "^Kavro Radio$"],
                           check=False).stdout.split()

    def start_again(self, *args):
        began = time.monotonic()
        second = subprocess.run([self.d.player_path] + list(args), env=self.d.env,
                                capture_output=True, text=True, timeout=20)
        return second, time.monotonic() - began

    def test_a_second_start_shows_the_running_strip_hands_over_its_list_and_ends(self):
        first_list = ListServer("Alpha|http://127.0.0.1:9/a\nBeta|http://127.0.0.1:9/b\n")
        self.addCleanup(first_list.close)
        self.start(first_list.url)
        self.wait_list_loaded()
        strip = self.d.strip
        self.d.activate(strip)
        self.d.key("Down", window=strip)
        wait_until(lambda: not self.d.window_visible(strip), what="the strip put away")

        second, took = self.start_again()
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assertLess(took, 1.0)
        wait_until(lambda: self.d.window_visible(strip), what="the running strip shown again")
        self.assertEqual(self.visible_strips(), [strip])
        self.shot("shown-by-a-second-start")

        other_list = ListServer("Gamma|http://127.0.0.1:9/c\nDelta|http://127.0.0.1:9/d\n"
                                "Epsilon|http://127.0.0.1:9/e\n")
        self.addCleanup(other_list.close)
        second, took = self.start_again("--station-list", other_list.url)
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assertLess(took, 1.0)
        wait_until(lambda: "station list shown: 3 stations" in self.d.player_log(),
                   what="the running player to load the handed list")
        self.assertEqual(self.d.player_log().count("station list shown"), 2)
        self.assertIsNone(self.d.player.poll())
        self.assertEqual(self.visible_strips(), [strip])

        # A handed list that holds no station leaves the running one's stations, and
        # the second start says so and fails.
        second, _ = self.start_again("--station-list", "/etc/passwd")
        self.assertEqual(second.returncode, 1, second.stderr)
        self.assertIn("kept its stations: /etc/passwd holds no station", second.stderr)
        self.assertEqual(self.d.player_log().count("station list shown"), 2)
        self.assertIsNone(self.d.player.poll())


class EnglishDesktop(Journey):
    """Under an English desktop no Hangul appears in the program's own texts."""
    demo = False

    def setUp(self):
        self.d = desktop.Desktop(BUILD_DIR, demo=False, locale="en_US.UTF-8")
        self.d.__enter__()
        self.addCleanup(self.d.close)

    def window_names(self):
        names = []
        for window in self.d._run(["xdotool", "search", "--pid", str(self.d.player.pid)],
                                  check=False).stdout.split():
            result = self.d._run(["xdotool", "getwindowname", window], check=False)
            if result.returncode == 0 and result.stdout.strip():
                names.append(result.stdout.strip())
        return names

    def test_the_strip_tray_picker_and_boxes_speak_english(self):
        server = ListServer("Alpha|http://127.0.0.1:9/a\nBeta|http://127.0.0.1:9/b\n")
        self.addCleanup(server.close)
        self.start(server.url)
        self.wait_list_loaded()
        tray = Tray(self.d)
        items = list(tray.menu_items())
        self.assertIn("_Show Radio", items)
        self.assertIn("_Quit", items)
        texts = items + [str(tray.prop("Title"))]

        self.d.click_strip(*EJECT)
        picker = wait_until(lambda: self.d.find_window("Choose a Station"), what="the picker")
        self.shot("picker")
        texts += self.window_names()
        left, top, _, _ = self.d.geometry(picker)
        self.d.click(left + 265, top + 8)  # its close zone
        wait_until(lambda: not self.d.window_visible(picker), what="the picker to close")

        # The about box, on a double-click of the grip.
        left, top, _, _ = self.d.geometry(self.d.strip)
        self.d._run(["xdotool", "mousemove", "--sync", str(left + GRIP[0]), str(top + GRIP[1])])
        self.d._run(["xdotool", "click", "--repeat", "2", "--delay", "80", "1"])
        wait_until(lambda: self.d.find_window("About Kavro Radio"), what="the about box")
        self.shot("about")
        texts += self.window_names()

        for text in texts:
            self.assertFalse(has_hangul(text), text)


class StarterList(Journey):
    """The program as a user installs it: no list given, no settings, the starter
    list found beside the program even after its folder was moved."""
    demo = False

    def test_the_installed_program_started_from_its_desktop_entry_shows_the_starter_list(self):
        installed = os.path.join(self.d.tmp, "installed")
        subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", installed],
                       check=True, capture_output=True)
        # A prefix moved after installing still finds its list.
        moved = os.path.join(self.d.tmp, "moved-elsewhere")
        os.rename(installed, moved)
        entry = {}
        desktop_file = [f for f in os.listdir(os.path.join(moved, "share", "applications"))
                        if f.endswith(".desktop")][0]
        with open(os.path.join(moved, "share", "applications", desktop_file)) as f:
            for line in f:
                key, _, value = line.strip().partition("=")
                entry.setdefault(key, value)
        env = dict(self.d.env, **STARTUP_LOG)
        env["PATH"] = os.path.join(moved, "bin") + os.pathsep + env.get("PATH", "")
        # A user who never ran it: an empty home, so no settings yet.
        env["HOME"] = os.path.join(self.d.tmp, "new-user")
        os.makedirs(env["HOME"])
        env.pop("XDG_CONFIG_HOME", None)
        self.d.player = self.d.spawn(entry["Exec"].split(), "player.log", env=env)
        self.d.strip = wait_until(self.d.find_strip, what="the strip")
        self.wait_list_loaded()
        self.shot("starter-list")
        log = self.d.player_log()
        self.assertIn("station list shown: 7 stations\n", log)
        self.assertNotIn("then an error", log)
        self.assertIsNone(self.d.find_window("KavroRadio v3"), "no failure box")
        self.assertIsNone(self.d.player.poll())


class LocalList(Journey):
    """A plain list on this computer, given by path and by file: URL, plays."""

    def play_first_station(self, station_list):
        self.start(station_list)
        self.wait_list_loaded()
        self.assertIn("station list shown: 2 stations\n", self.d.player_log())
        self.d.click_strip(*EJECT)
        picker = wait_until(lambda: self.d.find_window("방송국 선택"), what="the picker")
        self.d.type("local")
        left, top, _, _ = self.d.geometry(picker)
        self.d.click(left + OPEN_BUTTON[0], top + OPEN_BUTTON[1])
        wait_until(lambda: not self.d.window_visible(picker), what="the picker to close")
        self.d.wait_for_sound(threshold=0.003)
        self.d.player.send_signal(signal.SIGTERM)
        self.wait_player_ended()

    def test_a_plain_list_plays_by_path_and_by_file_url(self):
        demo_list = subprocess.run([self.d.stations_tool, "decode", self.d.station_list_url],
                                   check=True, capture_output=True, text=True).stdout
        first_address = [line.split("|")[1] for line in demo_list.splitlines()
                         if "|" in line and not line.startswith("#")][0]
        path = os.path.join(self.d.tmp, "my stations.txt")
        with open(path, "w", encoding="utf-8") as f:
            f.write("# my own list\n\nLocal demo|%s\nLocal twice|%s\n"
                    % (first_address, first_address))
        self.play_first_station(path)
        self.play_first_station("file://" + path.replace(" ", "%20"))


class QuitWhileTheListWaits(Journey):
    """A list server that takes the request and never answers does not hold the
    program: X ends the download and the program at once, with no failure box."""
    demo = False

    def test_x_during_a_silent_download_ends_the_program_within_a_second(self):
        silent = socket.socket()
        self.addCleanup(silent.close)
        silent.bind(("127.0.0.1", 0))
        silent.listen(1)
        self.start("http://127.0.0.1:%d/radio.cfg" % silent.getsockname()[1])
        connection, _ = silent.accept()
        self.addCleanup(connection.close)
        time.sleep(0.5)
        self.d.press_closing_key("x", self.d.strip)
        pressed = time.monotonic()
        self.wait_player_ended(timeout=5)
        self.assertLess(time.monotonic() - pressed, 1.0)
        self.assertEqual(self.d.player.returncode, 0)
        self.assertNotIn("station list shown", self.d.player_log())


class DemoStations(PlayingJourney):
    """Every demo station is heard at the sound server, the AAC one included:
    the first chosen in the picker, each next one through the media controls."""

    MARKERS = ("Sine", "Surf", "Beep", "Lounge")

    def mpris(self, *call):
        return self.d._run(["dbus-send", "--session", "--print-reply",
                            "--dest=org.mpris.MediaPlayer2.kavroradio",
                            "/org/mpris/MediaPlayer2"] + list(call)).stdout

    def now_playing(self):
        return self.mpris("org.freedesktop.DBus.Properties.Get",
                          "string:org.mpris.MediaPlayer2.Player", "string:Metadata")

    def test_each_demo_station_plays_with_sound(self):
        self.choose_station("kav")
        for index, marker in enumerate(self.MARKERS):
            if index > 0:
                self.mpris("org.mpris.MediaPlayer2.Player.Stop")
                self.d.wait_for_silence()
                self.mpris("org.mpris.MediaPlayer2.Player.Next")
                self.d.wait_for_sound(threshold=0.002)
            wait_until(lambda: marker in self.now_playing(), what="the station " + marker)
            # Still sounding a few seconds on: a start that stalls is no start. The
            # surf swells and ebbs over about seven seconds, so listen for long
            # enough, and ask only for more than the null sink's silence.
            time.sleep(6)
            self.assertGreater(self.d.level(2.0), 0.001, "the station %s went silent" % marker)
            self.shot("playing-%s" % marker.lower())


class MissingPlayback(Journey):
    """GStreamer without its playback plugin: the strip comes up all the same,
    a box names the missing element and the package that brings it, and the
    program runs on after OK."""
    demo = False
    find_box = Faults.find_box
    press_ok = Faults.press_ok

    def test_the_strip_runs_and_a_box_says_what_to_install(self):
        plugins = os.path.join(self.d.tmp, "plugins")
        os.makedirs(plugins)
        system = subprocess.run(["pkg-config", "--variable=pluginsdir", "gstreamer-1.0"],
                                check=True, capture_output=True, text=True).stdout.strip()
        for name in os.listdir(system):
            if name.endswith(".so") and name != "libgstplayback.so":
                os.symlink(os.path.join(system, name), os.path.join(plugins, name))
        server = ListServer("Alpha|http://127.0.0.1:9/a\n")
        self.addCleanup(server.close)
        env = dict(STARTUP_LOG, GST_PLUGIN_SYSTEM_PATH_1_0=plugins, GST_PLUGIN_PATH_1_0="",
                   GST_REGISTRY_1_0=os.path.join(self.d.tmp, "registry.bin"))
        self.d.start_player(station_list_url=server.url, extra_env=env)
        box = self.find_box("Kavro Radio")
        self.shot("missing-playbin")
        log = self.d.player_log()
        self.assertIn("playbin", log)
        self.assertIn("gstreamer1.0-plugins-base", log)
        self.assertTrue(self.d.window_visible(self.d.strip))
        self.press_ok(box)
        time.sleep(1)
        self.assertIsNone(self.d.player.poll(), "the program goes on")
        self.assertTrue(self.d.window_visible(self.d.strip))


class Songs(Journey):
    """The songs a stream plays, on a local ICY server whose title changes every
    second and is repeated in each metadata block (two a second), turning empty and
    binary between the songs; a notification server of the test's own on the
    session bus; the status text's right-click menu, Ctrl+C, and the tray's
    recently-played and song-notification items."""
    demo = False

    STATION = "Kavro ICY"
    FIRST = "Kavro Artist - First Song"
    SECOND = "Kavro Artist - Second & <Song>"
    BINARY = "\x01\x02\x03\xfe\x05"
    # One title a second: each song for three seconds, an empty and a binary title
    # between them. Two real changes in each eight-second round.
    TITLES = [FIRST] * 3 + ["", BINARY] + [SECOND] * 3
    ROUND = 8.0
    RECENT = "최근 들은 곡"
    NOTIFICATIONS_ITEM = "곡 알림"
    COPY_ITEM = "제목 복사"

    def setUp(self):
        super().setUp()
        self.notifications_log = os.path.join(self.d.tmp, "notifications.jsonl")
        server = os.path.join(os.path.dirname(os.path.abspath(__file__)), "notification_server.py")
        self.d.spawn(["/usr/bin/python3", "-u", server, self.notifications_log],
                     "notification-server.log")
        wait_until(lambda: "ready" in self.d.log("notification-server.log"),
                   what="the notification server")

    def start_stream(self):
        audio = os.path.join(self.d.tmp, "tone.mp3")
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                        "sine=frequency=440:duration=20", "-c:a", "libmp3lame", "-b:a", "128k",
                        "-ar", "44100", audio], check=True)
        argv = ["/usr/bin/python3", "-u",
                os.path.join(desktop.ROOT, "tests", "fixtures", "playback", "stream_server.py"),
                "--audio", audio, "--bitrate", "128000", "--metaint", "8000",
                "--title-interval", "1", "--title-encoding", "latin-1",
                "--icy-name", "Kavro ICY stream"]
        for title in self.TITLES:
            argv += ["--title", title]
        self.d.spawn(argv, "stream.log")
        port = wait_until(lambda: self.d.log("stream.log").split()[:1], what="the stream server")
        return "http://127.0.0.1:%s/icy" % port[0]

    def notifications(self):
        try:
            with open(self.notifications_log, encoding="utf-8") as f:
                return [json.loads(line) for line in f]
        except FileNotFoundError:
            return []

    def clipboard(self):
        return self.d._run(["xclip", "-o", "-selection", "clipboard"], check=False).stdout

    def set_clipboard(self, text):
        owner = self.d.spawn(["xclip", "-quiet", "-selection", "clipboard", "-i"],
                             "xclip.log", stdin=subprocess.PIPE)
        owner.stdin.write(text.encode())
        owner.stdin.close()
        wait_until(lambda: self.clipboard() == text, what="the clipboard to hold " + text)

    def submenu(self, tray, label):
        """The items of a submenu of the tray's menu, by the text a tray host shows:
        dbusmenu marks an access key with "_" before it ("__" for "_" itself)."""
        def shown(text):
            return re.sub(r"_(.)", r"\1", text)

        _, layout = tray._menu().GetLayout(0, -1, dbus.Array([], signature="s"),
                                           dbus_interface=Tray.MENU)
        for child in layout[2]:
            if str(child[1].get("label", "")) == label:
                return {shown(str(item[1].get("label", ""))): int(item[0]) for item in child[2]}
        return {}

    def choose_id(self, tray, ident):
        tray._menu().Event(dbus.Int32(ident), "clicked", dbus.String("", variant_level=1),
                           dbus.UInt32(0), dbus_interface=Tray.MENU)

    def popup_menus(self):
        """The player's visible windows other than the strip: its popup menus."""
        result = self.d._run(["xdotool", "search", "--onlyvisible", "--pid",
                              str(self.d.player.pid)], check=False)
        return [w for w in result.stdout.split() if w != self.d.strip]

    def play_the_stream(self):
        """Starts the player on a list of the one ICY station, opens it in the
        picker, and returns when it is heard; the time of the Open click."""
        stream = self.start_stream()
        server = ListServer("%s|%s\n" % (self.STATION, stream))
        self.addCleanup(server.close)
        self.start(server.url)
        self.wait_list_loaded()
        self.d.click_strip(*EJECT)
        picker = wait_until(lambda: self.d.find_window("방송국 선택"), what="the picker")
        self.d.type("Kavro")
        left, top, _, _ = self.d.geometry(picker)
        opened = time.monotonic()
        self.d.click(left + OPEN_BUTTON[0], top + OPEN_BUTTON[1])
        wait_until(lambda: not self.d.window_visible(picker), what="the picker to close")
        self.d.wait_for_sound(threshold=0.003)
        return opened

    def test_new_songs_are_notified_once_copied_and_listed(self):
        started = self.play_the_stream()

        # Both songs, then a whole round more: still one bubble per change.
        second_body = "Kavro Artist - Second &amp; &lt;Song&gt;"
        wait_until(lambda: {self.FIRST, second_body} <= {n["body"] for n in self.notifications()},
                   timeout=30, what="a notification of each song")
        time.sleep(self.ROUND)
        seen = self.notifications()
        # At most two changes a round since the station started, and one for the
        # song it joined in; a bubble per metadata block would be two a second.
        rounds = math.ceil((time.monotonic() - started) / self.ROUND)
        self.assertLessEqual(len(seen), 2 * rounds + 1, seen)
        for index, notification in enumerate(seen):
            with self.subTest(index=index):
                self.assertEqual(notification["app_name"], "Kavro Radio")
                # The name the icon is installed under in the icon theme.
                self.assertEqual(notification["app_icon"], "io.github.kavroradio.KavroRadio")
                self.assertEqual(notification["summary"], self.STATION)
                self.assertIn(notification["body"], (self.FIRST, second_body))
                if index == 0:
                    self.assertEqual(notification["replaces_id"], 0)
                else:
                    self.assertNotEqual(notification["body"], seen[index - 1]["body"])
                    self.assertEqual(notification["replaces_id"], seen[index - 1]["id"])

        # The status text's right-click menu: its first item copies the title.
        playing = (self.FIRST, self.SECOND, self.STATION)
        self.set_clipboard("before")
        left, top, _, _ = self.d.geometry(self.d.strip)
        self.d.click(left + STATUS[0] + 20, top + STATUS[1] + 5, button=3)
        menu = wait_until(self.popup_menus, what="the status menu")[0]
        self.shot("status-menu")
        menu_left, menu_top, menu_width, _ = self.d.geometry(menu)
        self.d.click(menu_left + menu_width // 2, menu_top + 12)
        copied = wait_until(lambda: self.clipboard() != "before" and self.clipboard(),
                            what="the copied title")
        self.assertIn(copied, playing)

        # Ctrl+C on the strip.
        self.set_clipboard("before")
        self.d.activate(self.d.strip)
        self.d.key("ctrl+c", window=self.d.strip)
        copied = wait_until(lambda: self.clipboard() != "before" and self.clipboard(),
                            what="the title copied by Ctrl+C")
        self.assertIn(copied, playing)

        # The tray's recently-played songs, newest first; choosing one copies it.
        tray = Tray(self.d)
        recent = self.submenu(tray, self.RECENT)
        self.assertIn(self.FIRST, recent)
        self.assertIn(self.SECOND, recent)
        self.set_clipboard("before")
        self.choose_id(tray, recent[self.SECOND])
        wait_until(lambda: self.clipboard() == self.SECOND, what="the chosen song copied")

        # Turned off in the tray: no more bubbles, and the choice is kept.
        tray.choose(self.NOTIFICATIONS_ITEM)
        settings = os.path.join(self.d.env["HOME"], ".config", "kavro-radio", "kavro-radio.conf")
        wait_until(lambda: "songNotifications=false" in desktop._read(settings),
                   what="the setting written")
        count = len(self.notifications())
        time.sleep(self.ROUND + 1)
        self.assertEqual(len(self.notifications()), count)

        # The history is on disk, where the README says.
        history = os.path.join(self.d.env["HOME"], ".local", "state", "kavro-radio",
                               "history.json")
        with open(history, encoding="utf-8") as f:
            titles = [song["title"] for song in json.load(f)["songs"]]
        self.assertIn(self.FIRST, titles)
        self.assertIn(self.SECOND, titles)
        self.assertIsNone(self.d.player.poll())

    def choose_last_status_item(self):
        """Opens the status text's menu and chooses its last item, Record."""
        left, top, _, _ = self.d.geometry(self.d.strip)
        self.d.click(left + STATUS[0] + 20, top + STATUS[1] + 5, button=3)
        wait_until(self.popup_menus, what="the status menu")
        self.d.key("Up", "Return")
        wait_until(lambda: not self.popup_menus(), what="the status menu to close")

    def test_recording_keeps_each_song_in_a_file_of_its_own(self):
        self.play_the_stream()

        self.choose_last_status_item()
        folder = os.path.join(self.d.env["HOME"], "Music", "Kavro Radio", self.STATION)
        # Two rounds: each song starts a file at least once.
        time.sleep(2 * self.ROUND + 1)
        self.shot("recording")
        self.choose_last_status_item()
        # The sound goes on after the recording ends.
        self.assertGreater(self.d.level(0.5), 0.003)

        names = sorted(os.listdir(folder))
        self.assertTrue(any("First Song" in name for name in names), names)
        self.assertTrue(any("Second" in name for name in names), names)
        for name in names:
            with self.subTest(name=name):
                self.assertTrue(name.endswith(".mp3"), name)
                self.assertRegex(name, r"^\d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d")
                probe = subprocess.run(["ffprobe", "-v", "error", os.path.join(folder, name)],
                                       capture_output=True, text=True)
                self.assertEqual((probe.returncode, probe.stderr), (0, ""))
        self.assertIsNone(self.d.player.poll())


def main():
    global BUILD_DIR
    if len(sys.argv) < 2:
        sys.exit("usage: journeys.py BUILD_DIR [unittest arguments]")
    BUILD_DIR = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)


if __name__ == "__main__":
    main()
