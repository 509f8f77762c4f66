"""The set of fake servers: ports, the request log, answer rules, state files."""
import json
import os
import threading
import time

from . import wire
from .control import Control
from .httpd import HttpServer, Response
from .servers import Servers
from .state import State

SERVER_KEYS = ("W", "F", "K", "M", "O", "U", "A", "SSO")


class Traffic:
    """The log of requests received and the rules that change the next answers."""

    def __init__(self):
        self.lock = threading.Lock()
        self.changed = threading.Condition(self.lock)
        self.entries = []
        self.rules = []
        self._seq = 0

    def record(self, req, route, method):
        body = req.body
        multipart = "multipart" in (req.header("Content-Type") or "")
        params = wire.parse_query(req.query, b"&^" if route == "/morvek" else b"&")
        form = wire.parse_form(body) if req.http_method == "POST" and not multipart else {}
        with self.lock:
            self._seq += 1
            entry = {
                "seq": self._seq, "time": wire.now_text(), "server": req.server,
                "http_method": req.http_method, "path": wire.text(req.path),
                "route": route if route is not None else "", "method": method,
                "path_params": wire.text(req.path_params),
                "request_line_hex": req.request_line.hex(), "query_hex": req.query.hex(),
                "headers": [[k, v] for k, v in req.headers], "cookies": req.cookies(),
                "body_hex": body.hex(), "body_length": len(body),
                "params": {k: wire.text(v) for k, v in params.items()},
                "params_hex": {k: v.hex() for k, v in params.items()},
                "form": {k: wire.text(v) for k, v in form.items()},
                "form_hex": {k: v.hex() for k, v in form.items()},
                "status": 0, "sent_ms": 0,
            }
            self.entries.append(entry)
            self.changed.notify_all()
        return entry

    def answered(self, entry, status):
        with self.lock:
            entry["status"] = status
            self.changed.notify_all()

    def sent(self, entry):
        with self.lock:
            entry["sent_ms"] = wire.clock_ms()
            self.changed.notify_all()

    def select(self, server="", path="", method="", since=0):
        out = []
        for e in self.entries:
            if e["seq"] <= since or (server and e["server"] != server):
                continue
            if path and path not in (e["route"], e["path"]):
                continue
            if method and e["method"] != method:
                continue
            out.append(e)
        return out

    def wait_for(self, count, timeout, **filters):
        """Entries matching the filters, once there are `count` of them or the time is up."""
        deadline = time.monotonic() + timeout
        with self.lock:
            while True:
                found = self.select(**filters)
                left = deadline - time.monotonic()
                if len(found) >= count or left <= 0:
                    return [dict(e) for e in found]
                self.changed.wait(left)

    def add_rule(self, rule):
        with self.lock:
            self._seq += 1
            rule["id"] = self._seq
            rule["released"] = threading.Event()
            self.rules.append(rule)
            return rule["id"]

    def take_rule(self, server, route, method):
        with self.lock:
            for r in self.rules:
                if r["remaining"] == 0 or r["server"] != server:
                    continue
                want = r["path"]
                hit = route.startswith(want[:-1]) if want.endswith("*") else route == want
                if not hit or (r["method"] and r["method"] != method):
                    continue
                if r["remaining"] > 0:
                    r["remaining"] -= 1
                return r
        return None

    def release(self, rule_id=None):
        with self.lock:
            for r in self.rules:
                if rule_id is None or r["id"] == rule_id:
                    r["released"].set()

    def clear_rules(self):
        self.release()
        with self.lock:
            self.rules = []

    def clear(self):
        self.clear_rules()
        with self.lock:
            self.entries = []


class FakeServer:
    def __init__(self, state_dir=None, demo=False, context="/parlino",
                 upload_context="/fileserver", version="3.1.0"):
        self.state_dir = state_dir
        self.demo_mode = demo
        self.version = version
        self.traffic = Traffic()
        self.http = {key: HttpServer(key, self._serve) for key in SERVER_KEYS}
        self.hosts = {key: "127.0.0.1:%d" % srv.port for key, srv in self.http.items()}
        self.state = State(self.hosts, demo, context, upload_context)
        self.demo = None
        if demo:
            from .demo import Demo
            self.demo = Demo(self.state)
        self.servers = Servers(self.state, self.demo.on_event if self.demo else None)
        self.control = Control(self)
        self.control_http = HttpServer("control", self.control.handle)
        self.control_host = "127.0.0.1:%d" % self.control_http.port

    def _serve(self, req):
        route = self.servers.route_of(req)
        call_method = wire.text(wire.parse_query(req.query).get("method", b""))
        entry = self.traffic.record(req, route, call_method)
        rule = self.traffic.take_rule(req.server, route or wire.text(req.path), call_method)
        resp = None
        if rule is not None and rule["action"] == "stall" and rule.get("after"):
            # The request takes effect at once; only its answer is held.
            resp = self.servers.handle(req)
            self._stall(rule)
        elif rule is not None:
            resp = self._apply(rule)
        if resp is None:
            resp = self.servers.handle(req)
        self.traffic.answered(entry, 0 if resp.close_only else resp.status)
        resp.on_send = lambda: self.traffic.sent(entry)
        return resp

    @staticmethod
    def _stall(rule):
        if rule.get("hang"):
            rule["released"].wait()
        else:
            rule["released"].wait(rule.get("delay_ms", 0) / 1000.0)

    def _apply(self, rule):
        action = rule["action"]
        if action == "stall":
            self._stall(rule)
            return None
        if action == "close":
            resp = Response()
            resp.close_only = True
            return resp
        status = rule.get("status") or (500 if action == "fail" else 200)
        return Response(status, rule.get("body", b""), rule.get("content_type") or
                        "text/plain; charset=UTF-8")

    def ports(self):
        return {"servers": dict(self.hosts), "control": self.control_host,
                "context": self.state.config_context,
                "upload_context": self.state.config_upload_context, "pid": os.getpid()}

    def domain_ini(self):
        h = self.hosts
        ctx = self.state.config_context
        lines = [
            "[domain]",
            "PARLINO_CONTEXT=" + ctx,
            "UPLOAD_CONTEXT=" + self.state.config_upload_context,
            "PARLINO_DOMAIN=" + h["W"],
            "PARLINO_DOMAIN_FEEDBACK=" + h["F"],
            "FILEUPLOAD_DOMAIN=" + h["U"],
            "EMARKETING_DOMAIN=" + h["W"],
            "SOLFILE_DOMAIN=" + h["U"],
            "USER_MESSAGE_SERVER_DOMAIN=" + h["M"],
            "USER_OFFLINE_MESSAGE_SERVER_DOMAIN=" + h["O"],
            "KH_STATUS_SERVER_DOMAIN=" + h["K"],
            "CUSTOM_SERVICE_STATUS_SERVER_DOMAIN=" + h["K"],
            "SCREEN_DOMAIN=" + h["U"],
            "ANNOUNCEMENT_DOMAIN=" + h["A"],
            "SSO_SERVER_URL=http://" + h["SSO"],
            "UPDATE_PACK_URL=http://%s%s/update.html" % (h["W"], ctx),
            "webLongin=http://%s%s/weblogin.html" % (h["W"], ctx),
            "",
            "[sso]",
            "server=" + h["SSO"],
            "",
            "[sys]",
            "version=" + self.version,
            "websiteUrl=http://%s%s/website.html" % (h["W"], ctx),
            "stockUrl=http://%s%s/stock.html" % (h["W"], ctx),
            "tradeUrl=http://%s%s/trade.html" % (h["W"], ctx),
            "",
            "[notice]",
            "isPrompt=true",
            "isPlaySound=false",
            "",
        ]
        return "\r\n".join(lines).encode("gbk")

    def start(self):
        for srv in self.http.values():
            srv.start()
        self.control_http.start()
        if self.state_dir:
            os.makedirs(self.state_dir, exist_ok=True)
            self._write("domain.ini", self.domain_ini())
            self._write("ports.json", json.dumps(self.ports(), indent=1).encode("utf-8"))
            self._write("pid", str(os.getpid()).encode("ascii"))  # last: the ready mark
        return self

    def _write(self, name, data):
        path = os.path.join(self.state_dir, name)
        with open(path + ".tmp", "wb") as f:
            f.write(data)
        os.replace(path + ".tmp", path)

    def stop(self):
        self.traffic.clear_rules()  # nothing may stay hung
        if self.demo:
            self.demo.stop()
        # Each loop notices its stop within its poll interval: stop them side by side.
        stoppers = [threading.Thread(target=srv.stop)
                    for srv in list(self.http.values()) + [self.control_http]]
        for t in stoppers:
            t.start()
        for t in stoppers:
            t.join()
