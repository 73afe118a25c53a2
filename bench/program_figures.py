#!/usr/bin/python3
"""Whole-program figures of the built player, on a throwaway desktop with a real
X server, tray host and sound server (the same one the desktop tests use):

  start     process start to the station list shown in the picker
  open      Open pressed to the first sound at the sound server's sink
  cpu       CPU seconds per minute while a 128 kbit/s MP3 station plays
  memory    peak resident memory while playing
  wakeups   context switches per second while stopped (the goal is none)
  big list  a list of 100,000 stations, plain and encoded: process start to the
            list shown in the picker, and the peak resident memory by then

Each figure is the median of several runs. With --long-play M it measures only
how resident memory moves over M minutes of one station playing: a sample every
30 s, and the growth after the first minute per 10 minutes. Usage:
  bench/program_figures.py BUILD_DIR [--runs N] [--cpu-seconds S] [--long-play M]
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

import desktop  # noqa: E402
from desktop import wait_until  # noqa: E402

STARTUP_LOG = {"QT_LOGGING_RULES": "kavro.startup.info=true"}
EJECT = (73, 10)
OPEN_BUTTON = (207 + 25, 39 + 10)
STOP = (45, 10)
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime + stime


def status_value(pid, key):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def context_switches(pid):
    """Context switches so far of each of the process's threads, by thread id."""
    counts = {}
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/status" % (pid, task)) as f:
                counts[task] = sum(int(line.split()[1]) for line in f if "ctxt_switches" in line)
        except FileNotFoundError:
            pass  # the thread ended meanwhile
    return counts


def switches_between(before, after):
    """Switches between two samples, over the threads alive at both."""
    return sum(after[task] - before[task] for task in after if task in before)


def time_to_list(d, station_list=None):
    start = time.monotonic()
    d.start_player(station_list_url=station_list, extra_env=STARTUP_LOG)
    wait_until(lambda: "station list shown" in d.player_log(), timeout=30, interval=0.002,
               what="the station list")
    return time.monotonic() - start


def big_list_figures(d, runs):
    """Start to list shown and peak memory for 100,000 stations, per list form."""
    plain = os.path.join(d.tmp, "big.txt")
    with open(plain, "w", encoding="utf-8") as f:
        for i in range(100000):
            f.write("Station %d 방송 %d|http://127.0.0.1:9/s%d.mp3\n" % (i, i, i))
    encoded = os.path.join(d.tmp, "big.cfg")
    with open(encoded, "wb") as f:
        f.write(subprocess.run([d.stations_tool, "encode", plain], check=True,
                               capture_output=True).stdout)
    figures = {}
    for form, path in (("plain", plain), ("encoded", encoded)):
        times, peaks = [], []
        for _ in range(runs):
            times.append(time_to_list(d, path))
            peaks.append(status_value(d.player.pid, "VmHWM") / 1024.0)
            stop_player(d)
        figures[form] = (statistics.median(times), statistics.median(peaks))
    return figures


def stop_player(d):
    d.player.terminate()
    d.player.wait(timeout=10)


def open_first_station(d):
    d.click_strip(*EJECT)
    picker = wait_until(lambda: d.find_window("방송국 선택"), what="the picker")
    d.type("kav")
    left, top, _, _ = d.geometry(picker)
    return lambda: d.click(left + OPEN_BUTTON[0], top + OPEN_BUTTON[1])


def memory_over_play(d, minutes):
    """Resident memory every 30 s while the first demo station plays for minutes."""
    time_to_list(d)
    d.first_sound_after(open_first_station(d))
    start = time.monotonic()
    samples = []  # (seconds since the first sound, VmRSS in MB)
    while True:
        elapsed = time.monotonic() - start
        samples.append((elapsed, status_value(d.player.pid, "VmRSS") / 1024.0))
        print("  %5.0f s  %6.1f MB" % samples[-1], flush=True)
        if elapsed >= minutes * 60:
            break
        time.sleep(min(30.0, minutes * 60 - elapsed))
    if d.level(0.5) < 0.001:
        sys.exit("the station fell silent during the long play")
    peak = status_value(d.player.pid, "VmHWM") / 1024.0
    stop_player(d)
    after_first_minute = [sample for sample in samples if sample[0] >= 60]
    first, last = after_first_minute[0], after_first_minute[-1]
    per_ten_minutes = (last[1] - first[1]) / (last[0] - first[0]) * 600 if last != first else 0.0
    print()
    print("Whole program playing %g minutes:" % minutes)
    print("  resident after 1 minute        %7.1f MB" % first[1])
    print("  resident at the end            %7.1f MB" % last[1])
    print("  growth after the first minute  %7.2f MB per 10 minutes" % per_ten_minutes)
    print("  peak                           %7.1f MB" % peak)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--cpu-seconds", type=float, default=30.0)
    parser.add_argument("--long-play", type=float, metavar="MINUTES")
    args = parser.parse_args()
    build_dir = os.path.abspath(args.build_dir)
    if args.long_play is not None and args.long_play <= 1:
        parser.error("--long-play needs more than the first minute, which is left out")
    if args.long_play:
        with desktop.Desktop(build_dir) as d:
            memory_over_play(d, args.long_play)
        return

    starts, opens, cpus, peaks, wakeups = [], [], [], [], []
    with desktop.Desktop(build_dir) as d:
        for run in range(args.runs):
            starts.append(time_to_list(d))
            press_open = open_first_station(d)
            opens.append(d.first_sound_after(press_open))
            pid = d.player.pid
            if run == 0:
                # Settle, then measure a stretch of steady playing.
                time.sleep(3)
                before = cpu_seconds(pid)
                time.sleep(args.cpu_seconds)
                cpus.append((cpu_seconds(pid) - before) * 60.0 / args.cpu_seconds)
                peaks.append(status_value(pid, "VmHWM") / 1024.0)
                d.click_strip(*STOP)
                d.wait_for_silence()
                time.sleep(2)
                before = context_switches(pid)
                time.sleep(10)
                wakeups.append(switches_between(before, context_switches(pid)) / 10.0)
            stop_player(d)
            print("run %d: start %.0f ms, open to sound %.0f ms" %
                  (run + 1, starts[-1] * 1000, opens[-1] * 1000), flush=True)
        big = big_list_figures(d, args.runs)

    print()
    print("Whole program, median of %d runs:" % args.runs)
    print("  start to station list shown   %7.0f ms" % (statistics.median(starts) * 1000))
    print("  Open to first sound at sink   %7.0f ms" % (statistics.median(opens) * 1000))
    print("  CPU while playing             %7.2f s per minute" % statistics.median(cpus))
    print("  peak memory while playing     %7.1f MB" % statistics.median(peaks))
    print("  wake-ups while stopped        %7.1f per second" % statistics.median(wakeups))
    for form, (seconds, peak) in big.items():
        print("  100,000 stations, %-8s    %7.0f ms to the list shown, peak memory %.1f MB"
              % (form, seconds * 1000, peak))


if __name__ == "__main__":
    main()
