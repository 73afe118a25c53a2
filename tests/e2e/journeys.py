"""End-to-end journeys of the built player, as a person uses it: a real X server
with a window manager and a panel, a real tray host on the session bus, a real
sound server, the demo Icecast server, and xdotool for the pointer and keys.

Run one journey: /usr/bin/python3 journeys.py BUILD_DIR JourneyName
"""

import functools
import http.server
import os
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import desktop
from desktop import WORK_AREA, JourneyError, wait_until

BUILD_DIR = os.environ.get("KAVRO_BUILD_DIR", "")
STRIP = (264, 20)
# The strip's columns: the slider's panel, the zones' centres.
PANEL = (108, 3, 64, 12)
PLAY, STOP, EJECT = (22, 10), (45, 10), (73, 10)
CLOSE, MINIMISE, GRIP = (255, 5), (255, 12), (5, 10)
STARTUP_LOG = {"QT_LOGGING_RULES": "kavro.startup.info=true"}


class ListServer:
    """Serves one station list, encoded by kavro-stations, on a free loopback port."""

    def __init__(self, list_text):
        self.dir = tempfile.mkdtemp(prefix="kavro-list-")
        encoded = subprocess.run([os.path.join(BUILD_DIR, "tools", "kavro-stations"), "encode"],
                                 input=list_text.encode("utf-8"), capture_output=True,
                                 check=True).stdout
        with open(os.path.join(self.dir, "radio.cfg"), "wb") as f:
            f.write(encoded)
        handler = functools.partial(QuietHandler, directory=self.dir)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.url = "http://127.0.0.1:%d/radio.cfg" % self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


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


def main():
    global BUILD_DIR
    if len(sys.argv) < 2:
        sys.exit("usage: journeys.py BUILD_DIR [unittest arguments]")
    BUILD_DIR = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)


if __name__ == "__main__":
    main()
