import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def read(path, mode="r"):
    with open(path, mode) as f:
        return f.read()


class ProcessTest(unittest.TestCase):
    def test_with_fakeserver_runs_the_command_beside_a_server(self):
        script = ("import os, json, sys, urllib.request\n"
                  "d = os.environ['VARA_FAKESERVER']\n"
                  "p = json.load(open(os.path.join(d, 'ports.json')))\n"
                  "ini = open(os.path.join(d, 'domain.ini'), 'rb').read().decode('gbk')\n"
                  "assert 'PARLINO_DOMAIN=' + p['servers']['W'] in ini, ini\n"
                  "urllib.request.urlopen('http://%s/state' % p['control']).read()\n"
                  "print(d, p['pid'])\n"
                  "sys.exit(7)\n")
        run = subprocess.run([sys.executable, os.path.join(HERE, "with_fakeserver.py"), "--",
                              sys.executable, "-c", script], capture_output=True, timeout=60)
        self.assertEqual(run.returncode, 7, run.stderr)
        folder, pid = run.stdout.decode().split()
        self.assertFalse(os.path.exists(folder))
        with self.assertRaises(ProcessLookupError):
            os.kill(int(pid), 0)

    def test_server_writes_its_files_and_stops_on_sigterm(self):
        with tempfile.TemporaryDirectory() as d:
            proc = subprocess.Popen([sys.executable, os.path.join(HERE, "fakeserver.py"),
                                     "--state-dir", d], stdout=subprocess.PIPE)
            line = proc.stdout.readline()  # printed once the files are written
            self.assertIn(b"control", line)
            ports = json.loads(read(os.path.join(d, "ports.json")))
            self.assertEqual(ports["pid"], proc.pid)
            self.assertEqual(read(os.path.join(d, "pid")), str(proc.pid))
            self.assertEqual(sorted(ports["servers"]), sorted("W F K M O U A SSO".split()))
            ini = read(os.path.join(d, "domain.ini"), "rb").decode("gbk")
            for key in ("PARLINO_CONTEXT", "UPLOAD_CONTEXT", "PARLINO_DOMAIN_FEEDBACK",
                        "EMARKETING_DOMAIN", "SOLFILE_DOMAIN", "CUSTOM_SERVICE_STATUS_SERVER_DOMAIN",
                        "SCREEN_DOMAIN", "SSO_SERVER_URL", "UPDATE_PACK_URL", "webLongin",
                        "[sso]", "[sys]", "[notice]", "isPrompt", "isPlaySound"):
                self.assertIn(key, ini)
            proc.send_signal(signal.SIGTERM)
            self.assertEqual(proc.wait(timeout=30), 0)
            proc.stdout.close()
            self.assertFalse(os.path.exists(os.path.join(d, "pid")))

    def test_server_stops_when_the_wrapper_is_killed(self):
        script = "import os, sys; d = os.environ['VARA_FAKESERVER']; " \
                 "print(d, open(d + '/pid').read(), flush=True); sys.stdin.read()"
        wrapper = subprocess.Popen([sys.executable, os.path.join(HERE, "with_fakeserver.py"), "--",
                                    sys.executable, "-c", script], stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE)
        folder, pid = wrapper.stdout.readline().decode().split()
        pid = int(pid)
        self.addCleanup(shutil.rmtree, folder, True)
        wrapper.kill()
        wrapper.wait(timeout=30)
        wrapper.stdin.close()
        wrapper.stdout.close()
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and _alive(pid):
            time.sleep(0.05)
        self.assertFalse(_alive(pid))


def _alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().split(")")[-1].split()[0] != "Z"
    except OSError:
        return False
