#!/usr/bin/python3
"""Feeds an Icecast mount from standard input, as a source client does.

Reads an Ogg stream from standard input (chained: a link per title, so the title
changes in the stream itself) and sends it with an HTTP PUT, page by page, paced
by the pages' granule positions. The encoder may run ahead; the listeners get
the sound in real time, with no gap where one link ends and the next begins.
Usage: ogg_source.py PORT MOUNT PASSWORD NAME [SAMPLE_RATE]
"""

import base64
import socket
import sys
import time

LEAD = 0.5  # seconds sent ahead of real time, as encoders' buffers do


def read_exact(source, size):
    data = b""
    while len(data) < size:
        chunk = source.read(size - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def pages(source):
    while True:
        head = read_exact(source, 27)
        if head is None or head[:4] != b"OggS":
            return
        table = read_exact(source, head[26])
        if table is None:
            return
        body = read_exact(source, sum(table))
        if body is None:
            return
        yield head, head + table + body


def main():
    port, mount, password, name = sys.argv[1:5]
    rate = float(sys.argv[5]) if len(sys.argv) > 5 else 44100.0
    auth = base64.b64encode(("source:" + password).encode()).decode()
    head = (
        "PUT %s HTTP/1.0\r\n"
        "Authorization: Basic %s\r\n"
        "Content-Type: application/ogg\r\n"
        "Ice-Name: %s\r\n"
        "Ice-Public: 0\r\n"
        "\r\n" % (mount, auth, name)
    )
    sock = socket.create_connection(("127.0.0.1", int(port)))
    sock.sendall(head.encode("utf-8"))
    start = time.monotonic()
    offset = 0  # samples of the links before this one
    last = 0
    for page_head, page in pages(sys.stdin.buffer):
        if page_head[5] & 0x02:  # first page of a new link
            offset += last
            last = 0
        granule = int.from_bytes(page_head[6:14], "little", signed=True)
        sock.sendall(page)
        if granule > 0:
            last = granule
            delay = start + (offset + granule) / rate - LEAD - time.monotonic()
            if delay > 0:
                time.sleep(delay)


if __name__ == "__main__":
    try:
        main()
    except (BrokenPipeError, ConnectionResetError, KeyboardInterrupt):
        pass
