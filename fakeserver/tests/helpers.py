"""A fake server per test, and small clients for its servers and control port."""
import http.client
import json
import socket
import time
import unittest
import urllib.parse

from firm.app import FakeServer


class Answer:
    def __init__(self, status, headers, body):
        self.status, self.headers, self.body = status, headers, body

    def header(self, name):
        return self.headers.get(name.lower())

    def json(self):
        return json.loads(self.body.decode("utf-8"))

    @property
    def text(self):
        return self.body.decode("utf-8")


class FakeServerCase(unittest.TestCase):
    demo = False

    def setUp(self):
        self.fake = FakeServer(demo=self.demo).start()
        self.addCleanup(self.fake.stop)
        self.ctx = self.fake.state.config_context
        self.uctx = self.fake.state.config_upload_context

    def base(self, key):
        path = {"W": self.ctx, "F": self.ctx, "U": self.uctx}.get(key, "")
        return self.fake.hosts[key], path

    def request(self, key, method, target, body=None, headers=None, context=True):
        host, path = self.base(key)
        if isinstance(target, str):
            target = target.encode("utf-8")
        if context:
            target = path.encode() + target
        head = [b"%s %s HTTP/1.1" % (method.encode(), target), b"Host: " + host.encode(),
                b"Connection: close"]
        for k, v in (headers or {}).items():
            head.append(("%s: %s" % (k, v)).encode("utf-8"))
        if body is not None:
            head.append(b"Content-Length: %d" % len(body))
        return self.raw(key, b"\r\n".join(head) + b"\r\n\r\n" + (body or b""))

    def get(self, key, target, **kw):
        return self.request(key, "GET", target, **kw)

    def post(self, key, target, body, **kw):
        if isinstance(body, str):
            body = body.encode("utf-8")
        return self.request(key, "POST", target, body, **kw)

    def post_json(self, key, target, obj):
        return self.post(key, target, json.dumps(obj),
                         headers={"Content-Type": "application/json"}).json()

    def raw(self, key, data):
        host, port = self.fake.hosts[key].split(":")
        with socket.create_connection((host, int(port)), timeout=20) as s:
            s.sendall(data)
            return self.read_answer(s)

    @staticmethod
    def read_answer(s):
        data = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
        if not data:
            return Answer(0, {}, b"")
        head, _, body = data.partition(b"\r\n\r\n")
        lines = head.split(b"\r\n")
        headers = {}
        for line in lines[1:]:
            k, _, v = line.decode("latin-1").partition(":")
            headers.setdefault(k.strip().lower(), v.strip())
        return Answer(int(lines[0].split()[1]), headers, body)

    def control(self, path, obj=None, query=None):
        conn = http.client.HTTPConnection(*self.fake.control_host.split(":"), timeout=30)
        target = path + ("?" + urllib.parse.urlencode(query) if query else "")
        if obj is None:
            conn.request("GET", target)
        else:
            conn.request("POST", target, json.dumps(obj).encode("utf-8"),
                         {"Content-Type": "application/json"})
        r = conn.getresponse()
        out = json.loads(r.read().decode("utf-8"))
        conn.close()
        if r.status != 200:
            raise AssertionError("control %s: %s" % (path, out))
        return out

    def log(self, **query):
        return self.control("/log", query=query)["entries"]

    # Common steps.
    def login(self, cust="10001", pwd="123456", user_type="3"):
        a = self.get("W", "/visitorAction.do?method=loginForAir&custId=%s&pwd=%s&userType=%s"
                          "&version=3.1.0&ram=1" % (cust, pwd, user_type))
        self.assertEqual(a.status, 200)
        return a

    def visitor(self, account="10001"):
        return self.control("/visitor", {"account": account})["id"]

    def poll(self, visitor, channel=1, cursor=""):
        method = "recvMsgYwzx" if channel == 1 else "recvMsgKhjl"
        return self.get("M", "/parlinoMsgAction.do?method=%s&msgFromId=%s&msgSenderType=visitor"
                             "&visitorDisplay=&msgTime=%s&ram=7"
                        % (method, visitor, urllib.parse.quote(cursor))).json()

    def wait_until(self, pred, timeout=20.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            value = pred()
            if value:
                return value
            time.sleep(0.05)
        self.fail("condition not met in %.0f s" % timeout)
