"""The endpoints of the firm's servers, one function per server action."""
import json
import re
import time
from xml.sax.saxutils import escape as xml_escape

from . import wire
from .httpd import Response

JSON = "application/json; charset=UTF-8"
XML = "text/xml; charset=UTF-8"
NOT_FOUND_PAGE = "<html><body><h1>404 Not Found</h1></body></html>"
WEB_PAGES = {"/website.html": "公司网站", "/stock.html": "行情", "/trade.html": "网上交易"}
SUCCESS = {"morvek_code": "success"}
REFUSED = {"morvek_code": "error"}


def json_answer(obj, status=200):
    return Response(status, json.dumps(obj, ensure_ascii=False), JSON)


def not_found():
    return Response(404, NOT_FOUND_PAGE, "text/html; charset=UTF-8")


class Call:
    """One request as the endpoints see it."""

    def __init__(self, req, route):
        self.req = req
        self.route = route
        seps = b"&^" if route == "/morvek" else b"&"
        self.query = wire.parse_query(req.query, seps)
        is_form = req.http_method == "POST" and "multipart" not in (req.header("Content-Type") or "")
        self.form = wire.parse_form(req.body) if is_form else {}
        self.method = wire.text(self.query.get("method", b""))
        self.set_cookies = []

    def q(self, name):
        return wire.text(self.query.get(name, b""))

    def f(self, name):
        return wire.text(self.form.get(name, b""))


def page_of(records, page_no, page_size):
    total = len(records)
    try:
        page_no, page_size = max(1, int(page_no)), max(1, int(page_size))
    except ValueError:
        page_no, page_size = 1, 6
    start = (page_no - 1) * page_size
    return {"total": total, "page": page_no, "results": records[start:start + page_size]}


def _xml_value(value):
    return xml_escape(value) if value else "null"


def _xml_member(tag, fields):
    inner = "".join("<%s>%s</%s>" % (k, _xml_value(v), k) for k, v in fields)
    return "<%s>%s</%s>" % (tag, inner, tag)


class Servers:
    def __init__(self, state, events=None):
        self.state = state
        self.events = events or (lambda kind, **kw: None)  # demo hooks
        s = Servers
        self.routes = {
            ("W", "/visitorAction.do", "loginForAir"): s.login_for_air,
            ("W", "/customServiceAction.do", "getSession"): s.get_session,
            ("W", "/commons/getjsessionid.jsp", ""): s.get_jsessionid,
            ("W", "/customServiceAction.do", "searchCustomServciesForAir"): s.contact_list,
            ("W", "/parlinoNoticeAction.do", "getHistoryNotices"): s.history_notices,
            ("W", "/consult.do", "getExpertConsult"): s.get_expert_consult,
            ("W", "/consult.do", "saveExpertConsult"): s.save_expert_consult,
            ("W", "/userFeedBackAction.do", "getBranchListForKQ"): s.branch_list,
            ("W", "/customServiceAction.do", "getBranchVersion"): s.branch_version,
            ("W", "/lastbranch.txt", ""): s.last_branch,
            ("W", "/website.html", ""): s.web_page,
            ("W", "/stock.html", ""): s.web_page,
            ("W", "/trade.html", ""): s.web_page,
            ("F", "/parlinoKhjlMsgAction.do", "getAllMsg"): s.get_all_msg,
            ("F", "/parlinoKhjlMsgAction.do", "sendParlinoKhjlMsgForKh"): s.send_khjl_msg,
            ("F", "/userFeedBackAction.do", "getFeedBackForKQ"): s.get_feedback,
            ("F", "/userFeedBackAction.do", "saveForKQ"): s.save_feedback,
            ("K", "/visitorAction.do", "insertVisitor"): s.insert_visitor,
            ("K", "/visitorAction.do", "detection"): s.detection,
            ("K", "/visitorAction.do", "logout"): s.logout,
            ("K", "/customServiceAction.do", "searchCustomServciesForAir"): s.presence,
            ("M", "/parlinoMsgAction.do", "recvMsgYwzx"): s.recv_ywzx,
            ("M", "/parlinoMsgAction.do", "recvMsgKhjl"): s.recv_khjl,
            ("M", "/morvekpost", ""): s.morvekpost,
            ("O", "/morvekpost", ""): s.morvekpost,
            ("U", "/fileUploadAction.do", "screen"): s.upload_screen,
            ("U", "/fileUploadAction.do", "uploadFileForYwzx"): s.upload_file,
            ("U", "/fileUploadAction.do", "uploadFileForKhjl"): s.upload_file,
            ("U", "/fileDownloadAction.do", "fileDownload"): s.file_download,
            ("A", "/morvek", ""): s.morvek,
            ("A", "/notice/new", ""): s.notice_new,
            ("SSO", "/sso/login", ""): s.sso_login,
            ("SSO", "/sso/session", ""): s.sso_session,
            ("SSO", "/sso/logout", ""): s.sso_logout,
        }

    def contexts(self, key):
        if key in ("W", "F"):
            return self.state.config_context
        if key == "U":
            return self.state.config_upload_context
        return ""

    def route_of(self, req):
        """The path without context and path parameters, or None outside the context."""
        path = wire.text(req.path)
        ctx = self.contexts(req.server)
        if ctx:
            if path != ctx and not path.startswith(ctx + "/"):
                return None
            path = path[len(ctx):] or "/"
        return path

    def handle(self, req):
        route = self.route_of(req)
        if route is None:
            return not_found()
        call = Call(req, route)
        if req.server == "W":
            self._session_cookie(call)
        if req.server == "U" and route.startswith("/screen/"):
            resp = self.screen_download(call)
        else:
            fn = self.routes.get((req.server, route, call.method)) or \
                self.routes.get((req.server, route, ""))
            if fn is None:
                return not_found()
            with self.state.lock:
                resp = fn(self, call)
        resp.headers.extend(("Set-Cookie", c) for c in call.set_cookies)
        return resp

    # The firm's pages behind the main window's web buttons.
    def web_page(self, call):
        title = WEB_PAGES[call.route]
        return Response(200, "<html><head><meta charset=\"UTF-8\"><title>%s</title></head>"
                             "<body><h1>%s</h1></body></html>" % (title, title),
                        "text/html; charset=UTF-8")

    def _session_cookie(self, call):
        st = self.state
        with st.lock:
            jid = call.req.cookies().get("JSESSIONID", "")
            if jid in st.jsessions:
                st.jsessions[jid]["seen_back"] += 1
            else:
                jid = st.new_jsession()
                call.set_cookies.append("JSESSIONID=%s; Path=%s" % (jid, st.config_context or "/"))
            call.jsession = jid

    # Visitor calls.
    def login_for_air(self, call):
        st = self.state
        a = st.account_by_login(call.q("custId"))
        pwd = call.q("pwd")
        ok = a is not None and (pwd == a["password"] if pwd else st.sso_session_of(a))
        if ok:
            ok = call.q("userType") == ("1" if a["userType"] == "16" else "3")
        if st.config["forceversion"] and a is not None:
            return Response(200, self._profile_xml(a, None, "true"), XML)
        if not ok:
            return Response(200, '<?xml version="1.0" encoding="UTF-8"?><result><forceversion>'
                            'false</forceversion><error>账号或密码错误</error></result>', XML)
        v = st.new_visitor(a)
        self.events("login", account=a, visitor=v)
        return Response(200, self._profile_xml(a, v, "false"), XML)

    def _profile_xml(self, a, v, force):
        now = wire.now_text()
        fields = [("forceversion", force), ("id", v["id"] if v else ""),
                  ("realName", a["realName"]), ("branchId", a["branchId"]),
                  ("branchName", a["branchName"]), ("ip", a["ip"]), ("domain", a["domain"]),
                  ("provinceId", a["provinceId"]), ("account", a["account"]), ("from", a["from"]),
                  ("userId", a["userId"]), ("visitorCode", a["visitorCode"]),
                  ("display", v["display"] if v else a["realName"]), ("ext3", a["ext3"]),
                  ("khjlId", a["khjlId"])]
        inner = "".join("<%s>%s</%s>" % (k, xml_escape(val), k) for k, val in fields)
        inner += "<times><ywzxTime>%s</ywzxTime><khjlTime>%s</khjlTime></times>" % (now, now)
        return '<?xml version="1.0" encoding="UTF-8"?><visitor>%s</visitor>' % inner

    def get_session(self, call):
        return json_answer(SUCCESS)

    def get_jsessionid(self, call):
        return Response(200, call.jsession + "\r\n", "text/html; charset=UTF-8")

    def insert_visitor(self, call):
        name = call.q("displayName")
        for v in reversed(list(self.state.visitors.values())):
            if v["online"] and v["display"] == name:
                v["registered"] = True
                return json_answer(SUCCESS)
        return json_answer(REFUSED)

    def detection(self, call):
        v = self.state.visitors.get(call.q("visitorId"))
        if not v or not v["online"]:
            return json_answer(REFUSED)
        v["heartbeats"] += 1
        return json_answer(SUCCESS)

    def logout(self, call):
        v = self.state.visitors.get(call.q("visitorId"))
        if not v or not v["online"]:
            return json_answer(REFUSED)
        v["online"] = False
        return json_answer(SUCCESS)

    # Contacts and presence.
    GROUPS = (("zxkf", "zxkfs"), ("fxs", "fxss"), ("khjl", "khjls"))

    def _members(self, call, online_only):
        st = self.state
        branch, khjl = call.q("branchId"), call.q("khjlId")
        out = {}
        for cat, _ in self.GROUPS:
            out[cat] = [s for s in st.staff.values() if s["category"] == cat and not s["hotline"]
                        and (cat != "khjl" or s["id"] == khjl)
                        and (cat != "zxkf" or not s["branchId"] or s["branchId"] == branch)
                        and (not online_only or s["onlineClient"])]
        return out

    def contact_list(self, call):
        groups = self._members(call, False)
        body = ""
        for cat, tag in self.GROUPS:
            body += "<%s>%s</%s>" % (tag, "".join(_xml_member(cat, [
                (k, s[k]) for k in CONTACT_MEMBER])
                for s in groups[cat]), tag)
        return Response(200, '<?xml version="1.0" encoding="UTF-8"?><root>%s</root>' % body, XML)

    def presence(self, call):
        st = self.state
        groups = self._members(call, True)
        msg_host = st.hosts["M"]
        body = ""
        for cat, tag in self.GROUPS:
            body += "<%s>%s</%s>" % (tag, "".join(_xml_member(cat, [
                (k, s[k]) for k in CONTACT_MEMBER + ("telephone", "email")]
                + [("messageServerDomain", msg_host)])
                for s in groups[cat]), tag)
        h = st.hotline_staff(call.q("kf73164"))
        hot = dict.fromkeys(STAFF_HOT, "") if h is None else h
        body += _xml_member("zxkf73164", [
            ("id", hot.get("id", "")), ("realName", hot.get("realName", "")),
            ("employeeId", hot.get("employeeId", "")), ("onlineClient", hot.get("onlineClient", "")),
            ("messageServerDomain", msg_host if h else ""),
            ("certifiCateNum", hot.get("certificatenum", "")), ("introduce", hot.get("introduce", "")),
            ("userphotoname", hot.get("userphotoname", "")), ("branchName", hot.get("branchName", "")),
            ("telephone", hot.get("telephone", "")), ("email", hot.get("email", ""))])
        return Response(200, '<?xml version="1.0" encoding="UTF-8"?><root>%s</root>' % body, XML)

    # Chat.
    def recv_ywzx(self, call):
        return self._recv(call, 1)

    def recv_khjl(self, call):
        return self._recv(call, 3)

    def _recv(self, call, channel):
        st = self.state
        v = st.visitors.get(call.q("msgFromId"))
        cursor = call.q("msgTime")
        out = []
        if v and v["online"]:
            for m in st.inbox:
                if m["delivered"] or m["account"] != v["custId"] or m["channel"] != channel:
                    continue
                if cursor and m["time"] < cursor:
                    continue
                m["delivered"] = True
                m["deliveredTo"] = v["id"]
                out.append({k: (v["id"] if k == "msgToId" else m[k]) for k in (
                    "msgBody", "msgFromId", "msgFromName", "msgToId", "msgToName", "msgType",
                    "type", "visitorDisplay")})
        return json_answer({"time": wire.now_text(), "messages": {"message": out}})

    def morvekpost(self, call):
        st = self.state
        form = {k: wire.text(v) for k, v in call.form.items()}
        v = st.visitors.get(form.get("msgFromId", ""))
        peer = st.staff.get(form.get("msgToId", ""))
        expected = ("sendOfflineMsg",) if call.req.server == "O" else ("sendYwzx", "sendKhjl")
        if not v or not v["online"] or not peer or form.get("method") not in expected:
            return json_answer(REFUSED)
        rec = dict(form, server=call.req.server, seq=st.next_id(), received=wire.now_text(),
                   text=wire.decode_message(form.get("msgBody", "")), account=v["custId"])
        st.sent.append(rec)
        self.events("chat", record=rec, visitor=v, peer=peer)
        return json_answer(SUCCESS)

    # Files.
    def upload_screen(self, call):
        st = self.state
        name = call.q("fileName")
        if not re.fullmatch(r"\d{8}[^/\\]*", name) or not call.req.body:
            return Response(200, "error")
        st.files[("screen", name)] = call.req.body
        st.uploads.append({"kind": "screen", "name": name, "visitor": call.q("a"),
                           "content_type": call.req.header("Content-Type") or "",
                           "size": len(call.req.body), "content": call.req.body})
        return Response(200, "success")

    def upload_file(self, call):
        st = self.state
        part = multipart_file(call.req)
        if part is None:
            return Response(200, "error")
        name, content = part
        server_name = time.strftime("%y%m%d%H%M%S") + "%03d" % (st.next_id() % 1000) + name
        st.files[("download", server_name)] = content
        st.uploads.append({"kind": "file", "method": call.method, "visitor": call.q("msgFromId"),
                           "name": name, "server_name": server_name, "size": len(content),
                           "content": content})
        return Response(200, server_name)

    def file_download(self, call):
        name = call.q("fileName")
        with self.state.lock:
            content = self.state.files.get(("download", name))
        if content is None:
            return not_found()
        return Response(200, content, "application/octet-stream")

    def screen_download(self, call):
        st = self.state
        m = re.fullmatch(r"/screen/(\d{4})/(\d{2})/(\d{2})/(.+)", call.route)
        params = wire.text(call.req.path_params)
        jid = params[len("jsessionid="):] if params.startswith("jsessionid=") else ""
        with st.lock:
            if not jid or jid not in st.jsessions:
                return Response(403, "no session")
            if not m or "".join(m.groups()[:3]) != m.group(4)[:8]:
                return not_found()
            content = st.files.get(("screen", m.group(4)))
        if content is None:
            return not_found()
        return Response(200, content, "image/jpeg")

    # Notices.
    def history_notices(self, call):
        st = self.state
        a = st.account_by_code(call.q("customCode"))
        rows = []
        if a:
            for n in sorted(st.notices, key=lambda n: (n["noticeTime"], n["seq"]), reverse=True):
                if st.notice_for(n, a) and wire.in_range(n["noticeTime"], call.q("startDate"),
                                                         call.q("endDate")):
                    rows.append({k: n[k] for k in ("id", "subject", "notice", "noticeTime",
                                                   "realName", "khh")})
        return json_answer(page_of(rows, call.q("pageNo"), call.q("pageSize")))

    def notice_new(self, call):
        st = self.state
        req = json_body(call.req)
        a = st.account_by_login(str(req.get("custId", "")))
        try:
            since = int(req.get("since") or 0)
        except (TypeError, ValueError):
            since = 0
        if a is None:
            return json_answer({"result": "error", "error": "客户不存在"})
        level = str(req.get("levelCode", ""))
        branch = str(req.get("branchId", "")) or a["branchId"]
        found = [n for n in st.notices if n["seq"] > since and st.notice_for(n, a, level, branch)]
        cursor = max([since] + [n["seq"] for n in st.notices])
        return json_answer({"result": "ok", "cursor": str(cursor), "notices": [
            {k: n[k] for k in ("id", "subject", "notice", "noticeTime", "realName")}
            for n in found]})

    # Consultations.
    def get_expert_consult(self, call):
        st = self.state
        user, expert, content = call.q("userId"), call.q("expertId"), call.q("content")
        rows = []
        for c in sorted(st.consults, key=lambda c: (c["time"], c["seq"]), reverse=True):
            if c["expertId"] != expert or (user and c["customCode"] != user):
                continue
            if content and content not in wire.decode_message(c["content"]):
                continue
            if not wire.in_range(c["time"], call.q("sDate"), call.q("eDate")):
                continue
            rows.append({"id": c["id"], "type": "问", "realName": c["realName"],
                         "content": c["content"], "time": c["time"]})
            for ans in c["answers"]:
                rows.append({"id": c["id"], "type": "答", "realName": ans["realname"],
                             "content": ans["notice"], "time": ans["time"]})
        return json_answer(page_of(rows, call.q("pageNo"), call.q("pageSize")))

    def save_expert_consult(self, call):
        st = self.state
        content = call.f("content")
        if st.filtered(wire.decode_message(content)):
            return json_answer({"msg": "isFilter"})
        if not content or call.f("expertId") not in st.staff:
            return json_answer({"msg": ""})
        c = {"seq": st.next_id(), "id": "", "userId": call.f("userId"),
             "customCode": call.f("customCode"), "realName": call.f("realName"),
             "branchId": call.f("branchId"), "expertId": call.f("expertId"),
             "expertName": call.f("expertName"), "content": content, "source": call.f("source"),
             "ip": call.f("ip"), "time": wire.now_text(), "answers": []}
        c["id"] = str(1000 + c["seq"])
        st.consults.append(c)
        self.events("consult", consult=c)
        return json_answer({"msg": c["id"]})

    def morvek(self, call):
        st = self.state
        if call.q("type") != "FXS_LY":
            return json_answer({"morvek_code": "error", "data": []})
        ids = [i for i in call.q("id").split(",") if i]
        data = []
        for c in st.consults:
            if c["id"] in ids:
                for ans in c["answers"]:
                    data.append({"id": int(c["id"]), "realname": ans["realname"],
                                 "notice": ans["notice"], "time": ans["time"]})
        return json_answer({"morvek_code": "success", "data": data})

    # Leave-messages with the account manager.
    def get_all_msg(self, call):
        st = self.state
        code = call.q("customCode")
        rows = [{k: m[k] for k in ("id", "msgType", "msg", "msgTime", "msgReply", "msgReplyTime",
                                   "realName")}
                for m in sorted(st.leave, key=lambda m: (m["msgTime"], m["seq"]), reverse=True)
                if m["customCode"] == code and wire.in_range(m["msgTime"], call.q("sDate"),
                                                             call.q("eDate"))]
        return json_answer(page_of(rows, call.q("pageNo"), call.q("pageSize")))

    def send_khjl_msg(self, call):
        st = self.state
        content = call.f("content")
        if st.filtered(wire.decode_message(content)):
            return json_answer({"msg": "isFilter"})
        if not content or not call.f("customCode"):
            return json_answer({"msg": ""})
        # The reply to it is the manager's, so the record carries the manager's name.
        manager = st.staff.get(call.f("customManagerId"))
        if not manager:
            a = st.account_by_code(call.f("customCode"))
            manager = st.staff.get(a["khjlId"], {}) if a else {}
        m = add_leave(st, call.f("customCode"), "khly", content, manager.get("realName", ""))
        m.update(customManagerId=call.f("customManagerId"), branchId=call.f("branchId"),
                 userSource=call.f("userSource"))
        self.events("leave", message=m)
        return json_answer({"msg": m["id"]})

    # Branch leave-messages.
    def get_feedback(self, call):
        st = self.state
        user = call.q("userId")
        rows = [{k: f[k] for k in ("backId", "realName", "backContent", "backTime", "delNotion",
                                   "handleTime", "delStatus", "delUserName")}
                for f in sorted(st.feedback, key=lambda f: (f["backTime"], f["seq"]), reverse=True)
                if user and user in (f["customerCode"], f["userId"])
                and wire.in_range(f["backTime"], call.q("sDate"), call.q("eDate"))]
        return json_answer(page_of(rows, call.q("pageNo"), call.q("pageSize")))

    def save_feedback(self, call):
        st = self.state
        content = call.f("backContent")
        if st.filtered(wire.decode_message(content)):
            return json_answer({"msg": "isFilter"})
        if not content:
            return json_answer({"msg": ""})
        seq = st.next_id()
        f = {"seq": seq, "backId": str(5000 + seq), "backTime": wire.now_text(),
             "delNotion": None, "handleTime": None, "delStatus": "0", "delUserName": None,
             "backContent": content, "realName": call.f("name")}
        for key in ("userId", "branchNo", "customerCode", "source", "city", "tel", "email", "ip",
                    "capitalAcount"):
            f[key] = call.f(key)
        st.feedback.append(f)
        self.events("feedback", feedback=f)
        return json_answer({"msg": f["backId"]})

    # Branch directory.
    def branch_list(self, call):
        from .state import BRANCHES
        province = call.q("provinceId")
        return json_answer({"results": [{"branchNo": no, "branchId": bid, "branchName": name}
                                        for _, prov, no, bid, name in BRANCHES
                                        if prov == province]})

    def branch_version(self, call):
        newer = call.q("version") != self.state.config["branch_version"]
        return Response(200, "true" if newer else "false")

    def last_branch(self, call):
        from .state import BRANCHES
        groups = {}
        for region, _, _, bid, name in BRANCHES:
            groups.setdefault(region, []).append({"id": bid, "label": name})
        doc = {"version": self.state.config["branch_version"], "branchList": groups}
        # Saved as a Windows text file would be: with a byte-order mark.
        return Response(200, b"\xef\xbb\xbf" + json.dumps(doc, ensure_ascii=False).encode("utf-8"),
                        "text/plain")

    # Sign-on.
    def sso_login(self, call):
        st = self.state
        req = json_body(call.req)
        a = st.account_by_login(str(req.get("custId", "")))
        if a is None or str(req.get("password", "")) != a["password"] \
                or str(req.get("userType", "")) != a["userType"]:
            return json_answer({"result": "error", "error": "账号或密码错误"})
        if a["branchId"] and str(req.get("branchId", "")) != a["branchId"]:
            return json_answer({"result": "error", "error": "营业部与账号不符"})
        token = st.new_sso(a)
        return json_answer(dict(self._sso_user(a), result="ok", token=token))

    def _sso_user(self, a):
        return {"custId": a["ssoCustId"], "usertype": a["userType"], "tradeLevel": a["tradeLevel"],
                "user": "u" + a["ssoCustId"]}

    def sso_session(self, call):
        st = self.state
        s = st.sso.get(str(json_body(call.req).get("token", "")))
        a = st.accounts.get(s["custId"]) if s else None
        if a is None:
            return json_answer({"result": "error", "error": "登录已失效,请重新登录"})
        return json_answer(dict(self._sso_user(a), result="ok"))

    def sso_logout(self, call):
        self.state.sso.pop(str(json_body(call.req).get("token", "")), None)
        return json_answer({"result": "ok"})


# The children of a group member, in the contact list and (with more) in the presence list.
CONTACT_MEMBER = ("id", "realName", "certificatenum", "introduce", "userphotoname", "branchName",
                  "employeeId", "onlineClient", "isOpenkhjlq")

STAFF_HOT = ("id", "realName", "employeeId", "onlineClient", "certificatenum", "introduce",
             "userphotoname", "branchName", "telephone", "email")


def add_leave(st, code, msg_type, msg, real_name, when=None):
    seq = st.next_id()
    m = {"seq": seq, "id": str(6000 + seq), "customCode": code, "msgType": msg_type, "msg": msg,
         "msgTime": when or wire.now_text(), "msgReply": None, "msgReplyTime": None,
         "realName": real_name}
    st.leave.append(m)
    return m


def json_body(req):
    try:
        v = json.loads(req.body.decode("utf-8"))
    except (UnicodeDecodeError, ValueError):
        return {}
    return v if isinstance(v, dict) else {}


def multipart_file(req):
    """(file name, content) of the part named "file"; the name is taken as UTF-8."""
    ctype = req.header("Content-Type") or ""
    m = re.search(r'boundary="?([^";]+)"?', ctype)
    if not ctype.lower().startswith("multipart/form-data") or not m:
        return None
    boundary = b"--" + m.group(1).encode("latin-1")
    for part in req.body.split(boundary)[1:]:
        if part.startswith(b"--"):
            break
        head, sep, content = part.partition(b"\r\n\r\n")
        if not sep:
            continue
        disp = re.search(rb'content-disposition:[^\r\n]*', head, re.I)
        if not disp or not re.search(rb'[; ]name="file"', disp.group(0)):
            continue
        fn = re.search(rb'filename="([^"]*)"', disp.group(0))
        if content.endswith(b"\r\n"):
            content = content[:-2]
        return wire.text(fn.group(1)) if fn else "", content
    return None
