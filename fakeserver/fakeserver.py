#!/usr/bin/env python3
"""Starts the fake firm servers on free ports of 127.0.0.1 (see README.md)."""
import argparse
import os
import signal
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from firm.app import FakeServer  # noqa: E402


def _term_with_parent():
    # A test runner that kills the wrapper outright must not leave servers behind.
    try:
        import ctypes
        PR_SET_PDEATHSIG = 1
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)
    except (OSError, AttributeError):
        pass


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--state-dir", required=True,
                        help="folder for domain.ini, ports.json and pid")
    parser.add_argument("--demo", action="store_true", help="staff who answer, notices, replies")
    parser.add_argument("--exit-with-parent", action="store_true",
                        help="stop when the starting process dies, even by SIGKILL")
    args = parser.parse_args(argv)
    if args.exit_with_parent:
        _term_with_parent()
    stop = threading.Event()
    for sig in (signal.SIGTERM, signal.SIGINT):
        signal.signal(sig, lambda *_: stop.set())
    fake = FakeServer(os.path.abspath(args.state_dir), demo=args.demo).start()
    print("fakeserver: %s, control %s%s" % (
        " ".join("%s=%s" % kv for kv in fake.hosts.items()), fake.control_host,
        " (demo)" if args.demo else ""), flush=True)
    while not stop.wait(3600):
        pass
    fake.stop()
    try:
        os.remove(os.path.join(args.state_dir, "pid"))
    except OSError:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
