#!/usr/bin/env python3
"""Starts the fake firm servers on free ports of 127.0.0.1 (see README.md)."""
import argparse
import os
import signal
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from firm.app import FakeServer  # noqa: E402


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--state-dir", required=True,
                        help="folder for domain.ini, ports.json and pid")
    parser.add_argument("--demo", action="store_true", help="staff who answer, notices, replies")
    args = parser.parse_args(argv)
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
