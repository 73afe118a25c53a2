#!/usr/bin/python3
"""Feeds an Icecast mount from standard input, as a source client.

Reads an Ogg stream (chained: one link per title, so the title changes in the
stream itself) from standard input and sends it with an HTTP PUT, unchanged.
Usage: ogg_source.py PORT MOUNT PASSWORD NAME
"""

import base64
import socket
import sys


def main():
    port, mount, password, name = sys.argv[1:5]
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
    source = sys.stdin.buffer
    while True:
        data = source.read1(4096)
        if not data:
            break
        sock.sendall(data)


if __name__ == "__main__":
    try:
        main()
    except (BrokenPipeError, ConnectionResetError, KeyboardInterrupt):
        pass
