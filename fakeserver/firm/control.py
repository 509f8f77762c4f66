"""The control interface for tests: HTTP + JSON on a port of its own."""
import base64
import json
from urllib.parse import parse_qs

from . import wire
from .httpd import Response
from .servers import add_leave

JSON = "application/json; charset=UTF-8"


class ControlError(Exception):
    pass


def _answer(obj, status=200):
    return Response(status, json.dumps(obj, ensure_ascii=False), JSON)


def _bytes(req, name):
    if name + "_b64" in req:
        try:
            return base64.b64decode(req[name + "_b64"], validate=True)
        except ValueError:
            raise ControlError("bad base64 in %s_b64" % name)
    value = req.get(name, "")
    return value.encode("utf-8") if isinstance(value, str) else b""


def _need(req, *names):
    for n in names:
        if n not in req or req[n] in ("", None):
            raise ControlError("missing " + n)


class Control:
    def __init__(self, fake):
        self.fake = fake
        self.state = fake.state
        self.get_calls = {"/state": self.get_state, "/log": self.get_log, "/files": self.get_files,
                          "/ports": lambda q: fake.ports()}
        self.post_calls = {
            "/reset": self.reset, "/message": self.message, "/presence": self.presence,
            "/hotline": self.hotline, "/rule": self.rule, "/release": self.release,
            "/clear_rules": self.clear_rules, "/notice": self.notice,
            "/consult_answer": self.consult_answer, "/leave_reply": self.leave_reply,
            "/leave_message": self.leave_message, "/feedback_reply": self.feedback_reply,
            "/file": self.file, "/offer_file": self.offer_file, "/offer_screen": self.offer_screen,
            "/config": self.config, "/account": self.account, "/staff": self.staff,
            "/sso/expire": self.sso_expire, "/visitor": self.visitor,
        }

    def handle(self, req):
        path = wire.text(req.path)
        try:
            if req.http_method == "GET" and path in self.get_calls:
                q = {k: v[-1] for k, v in parse_qs(wire.text(req.query)).items()}
                return _answer(self.get_calls[path](q))
            if req.http_method == "POST" and path in self.post_calls:
                try:
                    body = json.loads(req.body.decode("utf-8") or "{}")
                except (UnicodeDecodeError, ValueError):
                    raise ControlError("the body is not JSON")
                if not isinstance(body, dict):
                    raise ControlError("the body is not a JSON object")
                with self.state.lock:
                    return _answer(self.post_calls[path](body))
        except ControlError as exc:
            return _answer({"error": str(exc)}, 400)
        return _answer({"error": "no such call: %s %s" % (req.http_method, path)}, 404)

    # Reading.
    def get_state(self, q):
        return self.state.snapshot()

    def get_log(self, q):
        filters = {"server": q.get("server", ""), "path": q.get("path", ""),
                   "method": q.get("method", ""), "since": int(q.get("since", "0") or 0)}
        count = int(q.get("min", "1") or 1)
        wait_ms = int(q.get("wait_ms", "0") or 0)
        entries = self.fake.traffic.wait_for(count if wait_ms else 0, wait_ms / 1000.0, **filters)
        if q.get("bodies", "1") == "0":
            entries = [dict(e, body_hex="") for e in entries]
        return {"entries": entries}

    def get_files(self, q):
        with self.state.lock:
            return {"files": [{"kind": k, "name": n, "size": len(c),
                               "content_b64": base64.b64encode(c).decode("ascii")}
                              for (k, n), c in self.state.files.items()]}

    # Changing.
    def reset(self, req):
        self.fake.traffic.clear()
        self.state.reset()
        if self.fake.demo:
            self.fake.demo.reset()
        return {"ok": True}

    def _account_for(self, req):
        account = req.get("account") or self.state.last_account
        if account not in self.state.accounts:
            raise ControlError("no such account (and nobody logged in): %r" % (account,))
        return account

    def _sender(self, req):
        sender = self.state.staff.get(str(req.get("from", "")))
        if sender is None:
            raise ControlError("no such staff member: %r" % (req.get("from"),))
        return sender

    def _queue(self, req, body, msg_type):
        channel = int(req.get("channel", 1))
        if channel not in (1, 3):
            raise ControlError("channel must be 1 or 3")
        msg = self.state.queue_message(self._account_for(req), channel, self._sender(req), body,
                                       msg_type, req.get("time"), mtype=req.get("type", ""),
                                       display=req.get("visitorDisplay", ""))
        return {"ok": True, "seq": msg["seq"]}

    def message(self, req):
        body = _bytes(req, "msgBody").decode("utf-8", "replace")
        if req.get("encode", True):
            body = wire.encode_message(body)
        return self._queue(req, body, req.get("msgType", "customservice_chat"))

    def presence(self, req):
        _need(req, "staff", "status")
        s = self.state.staff.get(str(req["staff"]))
        if s is None:
            raise ControlError("no such staff member")
        status = str(req["status"])
        s["onlineClient"] = {"offline": "", "online": "1", "busy": "5"}.get(status, status)
        return {"ok": True}

    def hotline(self, req):
        _need(req, "staff")
        s = self.state.staff.get(str(req["staff"]))
        if s is None:
            raise ControlError("no such staff member")
        s["hotline"] = True
        self.state.hotline = s["id"]
        return {"ok": True}

    def rule(self, req):
        _need(req, "server", "path", "action")
        if req["action"] not in ("fail", "raw", "stall", "close"):
            raise ControlError("action must be fail, raw, stall or close")
        rule = {"server": req["server"], "path": req["path"], "method": req.get("method", ""),
                "action": req["action"], "status": int(req.get("status", 0) or 0),
                "body": _bytes(req, "body"), "content_type": req.get("content_type", ""),
                "delay_ms": int(req.get("delay_ms", 0) or 0), "hang": bool(req.get("hang")),
                "after": bool(req.get("after")),
                "remaining": int(req.get("count", 1))}
        if rule["remaining"] == 0:
            rule["remaining"] = -1  # always
        return {"id": self.fake.traffic.add_rule(rule)}

    def release(self, req):
        self.fake.traffic.release(req.get("id"))
        return {"ok": True}

    def clear_rules(self, req):
        self.fake.traffic.clear_rules()
        return {"ok": True}

    def notice(self, req):
        n = self.state.add_notice(req)
        return {"ok": True, "id": n["id"], "seq": n["seq"]}

    def consult_answer(self, req):
        _need(req, "questionId", "notice")
        for c in self.state.consults:
            if c["id"] == str(req["questionId"]):
                text = req["notice"]
                adviser = self.state.staff.get(c["expertId"], {}).get("realName", "")
                c["answers"].append({"realname": req.get("realName") or adviser,
                                     "notice": wire.encode_message(text)
                                     if req.get("encode", True) else text,
                                     "time": req.get("time") or wire.now_text()})
                return {"ok": True}
        raise ControlError("no such question")

    def leave_reply(self, req):
        _need(req, "id", "reply")
        for m in self.state.leave:
            if m["id"] == str(req["id"]):
                m["msgReply"] = wire.encode_message(req["reply"]) if req.get("encode", True) \
                    else req["reply"]
                m["msgReplyTime"] = req.get("time") or wire.now_text()
                return {"ok": True}
        raise ControlError("no such leave-message")

    def leave_message(self, req):
        _need(req, "msg")
        a = self.state.accounts[self._account_for(req)]
        manager = self.state.staff.get(a["khjlId"], {}).get("realName", "")
        text = wire.encode_message(req["msg"]) if req.get("encode", True) else req["msg"]
        m = add_leave(self.state, a["visitorCode"], "wdly", text, req.get("realName") or manager,
                      req.get("time"))
        return {"ok": True, "id": m["id"]}

    def feedback_reply(self, req):
        _need(req, "backId")
        for f in self.state.feedback:
            if f["backId"] == str(req["backId"]):
                notion = req.get("delNotion", "")
                f["delNotion"] = wire.encode_message(notion) if req.get("encode", True) else notion
                f["delUserName"] = req.get("delUserName", "营业部客服")
                f["delStatus"] = str(req.get("delStatus", "1"))
                f["handleTime"] = req.get("handleTime") or wire.now_text()
                return {"ok": True}
        raise ControlError("no such feedback")

    def _store(self, kind, name, content):
        if kind not in ("download", "screen") or not name:
            raise ControlError("kind must be download or screen, with a name")
        self.state.files[(kind, name)] = content
        return name

    def file(self, req):
        return {"ok": True, "name": self._store(req.get("kind", "download"), req.get("name", ""),
                                                _bytes(req, "content"))}

    def offer_file(self, req):
        _need(req, "name")
        server_name = wire.now_text().replace("-", "").replace(":", "").replace(" ", "")[2:] + \
            "%03d" % (self.state.next_id() % 1000) + req["name"]
        self._store("download", server_name, _bytes(req, "content"))
        out = self._queue(req, server_name, "fileUpload")
        out["name"] = server_name
        return out

    def offer_screen(self, req):
        _need(req, "name")
        self._store("screen", req["name"], _bytes(req, "content"))
        return self._queue(req, req["name"], "customservice_screen")

    def config(self, req):
        for key in ("forceversion", "branch_version", "filter_words"):
            if key in req:
                self.state.config[key] = req[key]
        return {"ok": True, "config": self.state.config}

    def account(self, req):
        _need(req, "custId")
        from .state import ACCOUNT_FIELDS, _account
        a = self.state.accounts.get(req["custId"]) or _account(custId=req["custId"])
        a.update({k: str(v) for k, v in req.items() if k in ACCOUNT_FIELDS})
        self.state.accounts[a["custId"]] = a
        return {"ok": True, "account": a}

    def staff(self, req):
        _need(req, "id")
        from .state import STAFF_FIELDS, _staff
        s = self.state.staff.get(str(req["id"])) or _staff(id=str(req["id"]))
        s.update({k: (v if k == "hotline" else str(v)) for k, v in req.items() if k in STAFF_FIELDS})
        self.state.staff[s["id"]] = s
        return {"ok": True, "staff": s}

    def sso_expire(self, req):
        self.state.sso.clear()
        return {"ok": True}

    def visitor(self, req):
        a = self.state.accounts[self._account_for(req)]
        v = self.state.new_visitor(a)
        v["registered"] = True
        return {"ok": True, "id": v["id"], "display": v["display"]}
