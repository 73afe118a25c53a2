#!/usr/bin/python3
"""A stream whose packets arrive late or early: one MP3 file, looped, at its real bit
rate on average, in packets of --packet seconds of audio, each sent at its due time
moved by a random offset of up to --jitter seconds either way (never before the
packet ahead of it, since TCP keeps the order). No burst on connect.

  jittered_stream.py --audio FILE [--bitrate 128000] [--jitter 0.1] [--packet 0.02]
                     [--seed N] [--ready-file FILE]

Any path is the stream. Binds 127.0.0.1 on a free port, which it prints and writes
to --ready-file once listening. It ends with its parent process.
"""

import argparse
import ctypes
import http.server
import os
import random
import signal
import socketserver
import sys
import threading
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, fmt, *args):
        pass

    def do_GET(self):
        try:
            self.stream()
        except (BrokenPipeError, ConnectionResetError):
            pass

    def stream(self):
        options = self.server.options
        audio = self.server.audio
        # Every listener hears the same arrival pattern, so runs can be compared.
        jitter = random.Random(options.seed)
        packet = max(1, int(options.bitrate / 8.0 * options.packet))
        self.send_response(200)
        self.send_header("Content-Type", "audio/mpeg")
        self.send_header("Cache-Control", "no-cache")
        self.end_headers()
        self.wfile.flush()
        start = time.monotonic()
        position = 0
        index = 0
        last_send = 0.0
        while True:
            due = index * options.packet + jitter.uniform(-options.jitter, options.jitter)
            last_send = max(last_send, due)
            delay = start + last_send - time.monotonic()
            if delay > 0:
                time.sleep(delay)
            data = bytearray()
            while len(data) < packet:
                piece = audio[position:position + packet - len(data)]
                data += piece
                position = (position + len(piece)) % len(audio)
            self.wfile.write(data)
            self.wfile.flush()
            index += 1


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--audio", required=True)
    parser.add_argument("--bitrate", type=int, default=128000)
    parser.add_argument("--jitter", type=float, default=0.1, help="seconds either way")
    parser.add_argument("--packet", type=float, default=0.02, help="seconds of audio")
    parser.add_argument("--seed", type=int, default=13)
    parser.add_argument("--ready-file")
    options = parser.parse_args()

    parent = os.getppid()
    libc = ctypes.CDLL("libc.so.6", use_errno=True)
    libc.prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG
    if os.getppid() != parent:
        sys.exit(0)

    server = Server(("127.0.0.1", 0), Handler)
    server.options = options
    with open(options.audio, "rb") as f:
        server.audio = f.read()
    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
    port = server.server_address[1]
    if options.ready_file:
        temp = options.ready_file + ".tmp"
        with open(temp, "w") as f:
            f.write("%d\n" % port)
        os.rename(temp, options.ready_file)
    print(port, flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    while True:
        time.sleep(3600)


if __name__ == "__main__":
    main()
