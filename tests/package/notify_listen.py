#!/usr/bin/env python3
"""Reads service-manager notifications, as systemd would for a Type=notify unit.

Usage: notify_listen.py SOCKET LOG
Binds the datagram socket SOCKET (open to every user, as the server runs as its own user) and
appends each notification line (READY=1, RELOADING=1, STOPPING=1, ...) to LOG until killed.
"""
import os
import socket
import sys

path, log = sys.argv[1], sys.argv[2]
sock = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
if os.path.exists(path):
    os.unlink(path)
sock.bind(path)
os.chmod(path, 0o666)
with open(log, "a", buffering=1) as out:
    while True:
        data = sock.recv(4096).decode("utf-8", "replace")
        for line in data.splitlines():
            if line:
                out.write(line + "\n")
