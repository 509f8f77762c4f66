#!/usr/bin/env python3
"""Runs a command beside a fresh set of fake firm servers.

with_fakeserver.py [--demo] -- CMD ARGS...: starts fakeserver.py in a new
temporary folder, waits until it is ready, runs CMD with VARA_FAKESERVER set
to that folder, stops the server by its pid, removes the folder and exits
with CMD's code.
"""
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
START_TIMEOUT = 30


def _terminate(signum, frame):
    raise SystemExit(128 + signum)


def main(argv):
    demo = False
    while argv and argv[0] != "--":
        if argv[0] == "--demo":
            demo = True
        else:
            sys.stderr.write("with_fakeserver: unknown option %s\n" % argv[0])
            return 2
        argv = argv[1:]
    cmd = argv[1:]
    if not cmd:
        sys.stderr.write("usage: with_fakeserver.py [--demo] -- CMD ARGS...\n")
        return 2
    # A test runner that gives up on CMD sends SIGTERM: still stop the server.
    signal.signal(signal.SIGTERM, _terminate)
    folder = tempfile.mkdtemp(prefix="vara-fake.")
    server = None
    try:
        log = open(os.path.join(folder, "server.log"), "wb")
        server = subprocess.Popen(
            [sys.executable, os.path.join(HERE, "fakeserver.py"), "--state-dir", folder,
             "--exit-with-parent"]
            + (["--demo"] if demo else []),
            stdout=subprocess.PIPE, stderr=log)
        log.close()
        # The server prints one line once its files are written, or exits.
        ready, _, _ = select.select([server.stdout], [], [], START_TIMEOUT)
        line = server.stdout.readline() if ready else b""
        server.stdout.close()
        if not line or not os.path.exists(os.path.join(folder, "pid")):
            with open(os.path.join(folder, "server.log"), "rb") as f:
                sys.stderr.write("with_fakeserver: the fake servers did not start\n%s\n"
                                 % f.read().decode("utf-8", "replace"))
            return 1
        env = dict(os.environ, VARA_FAKESERVER=folder)
        try:
            return subprocess.call(cmd, env=env)
        except OSError as exc:
            sys.stderr.write("with_fakeserver: cannot run %s: %s\n" % (cmd[0], exc))
            return 127
    finally:
        if server is not None and server.poll() is None:
            os.kill(server.pid, signal.SIGTERM)
            try:
                server.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.kill(server.pid, signal.SIGKILL)
                server.wait()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
