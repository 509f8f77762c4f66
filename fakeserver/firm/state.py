"""What the firm's servers know: accounts, staff, visitors and every record."""
import copy
import itertools
import secrets
import threading
import time

from . import wire

ACCOUNT_FIELDS = ("custId", "ssoCustId", "branchId", "branchName", "userType", "password",
                  "tradeLevel", "realName", "userId", "visitorCode", "khjlId", "account", "ip",
                  "domain", "provinceId", "from", "ext3")

STAFF_FIELDS = ("id", "category", "realName", "certificatenum", "introduce", "userphotoname",
                "branchName", "branchId", "employeeId", "onlineClient", "isOpenkhjlq", "telephone",
                "email", "hotline")

ONLINE, BUSY = "1", "5"


def _account(**kw):
    a = dict.fromkeys(ACCOUNT_FIELDS, "")
    a.update(kw)
    a.setdefault("ssoCustId", a["custId"])
    if not a["ssoCustId"]:
        a["ssoCustId"] = a["custId"]
    return a


def _staff(**kw):
    s = dict.fromkeys(STAFF_FIELDS, "")
    s["hotline"] = False
    s.update(kw)
    return s


BRANCHES = [
    # region, province, branchNo, branchId, name. A branch is listed under the
    # province code the client derives from its id (3101 -> 3100; Shenzhen's
    # 4404 -> 4000; Chengdu's 5107 -> 5188), one of the leave-message window's
    # provinces.
    ("HD", "3100", "101", "3101", "上海浦东营业部"),
    ("HD", "3100", "102", "3102", "上海徐汇营业部"),
    ("HD", "3200", "201", "3201", "南京中山路营业部"),
    ("HB", "1100", "301", "1101", "北京朝阳营业部"),
    ("HN", "4000", "401", "4404", "深圳福田营业部"),
    ("XN", "5188", "501", "5107", "成都人民南路营业部"),
]


def seed_accounts():
    return {a["custId"]: a for a in [
        _account(custId="10001", branchId="3101", branchName="上海浦东营业部", userType="1",
                 password="123456", tradeLevel="1", realName="张三", userId="500001",
                 visitorCode="KH10001", khjlId="4001", account="310010001", ip="127.0.0.1",
                 domain="127.0.0.1", provinceId="3100", **{"from": "kq"}),
        _account(custId="10002", branchId="3101", branchName="上海浦东营业部", userType="1",
                 password="123456", tradeLevel="2", realName="李四", userId="500002",
                 visitorCode="KH10002", khjlId="0", account="310010002", ip="127.0.0.1",
                 domain="127.0.0.1", provinceId="3100", **{"from": "kq"}),
        _account(custId="90001", branchId="1101", branchName="北京朝阳营业部", userType="16",
                 password="123456", tradeLevel="5", realName="王五", userId="500090",
                 visitorCode="KH90001", khjlId="0", account="110090001", ip="127.0.0.1",
                 domain="127.0.0.1", provinceId="1100", **{"from": "kq"}),
    ]}


def seed_staff():
    return {s["id"]: s for s in [
        _staff(id="1001", category="zxkf", realName="客服小王", employeeId="KF1001",
               branchName="客户服务中心", onlineClient=ONLINE, telephone="95500",
               email="kf1001@example.com", introduce="在线客服"),
        _staff(id="1002", category="zxkf", realName="客服小李", employeeId="KF1002",
               branchName="客户服务中心", onlineClient="", telephone="95500"),
        _staff(id="2001", category="zxkf", realName="热线客服", employeeId="KF2001",
               branchName="客户服务中心", onlineClient=ONLINE, telephone="95500", hotline=True),
        _staff(id="3001", category="fxs", realName="张明", employeeId="FX3001",
               certificatenum="S0001200010001", introduce="宏观策略分析师",
               userphotoname="fxs3001.png", branchName="研究所", onlineClient=ONLINE),
        _staff(id="3002", category="fxs", realName="李华", employeeId="FX3002",
               certificatenum="S0001200010002", introduce="行业研究", branchName="研究所",
               onlineClient=""),
        _staff(id="4001", category="khjl", realName="赵敏", employeeId="JL4001",
               branchName="上海浦东营业部", branchId="3101", onlineClient=ONLINE, isOpenkhjlq="1",
               telephone="021-50000001", email="zhaomin@example.com"),
    ]}


def seed_notices():
    return [
        {"subject": "系统升级通知", "notice": "本周六凌晨系统升级，届时暂停服务。",
         "realName": "系统管理员", "noticeTime": "2012-06-01 09:00:00"},
        {"subject": "新股申购提示", "notice": "今日有新股可申购，请留意。",
         "realName": "客户服务中心", "noticeTime": "2012-06-15 08:30:00"},
    ]


class State:
    def __init__(self, hosts, demo=False, context="/parlino", upload_context="/fileserver"):
        self.hosts = hosts          # server key -> "127.0.0.1:port"
        self.demo = demo
        self.config_context = context
        self.config_upload_context = upload_context
        self.lock = threading.RLock()
        self.reset()

    def reset(self):
        with self.lock:
            self.config = {"forceversion": False, "branch_version": "20120601",
                           "filter_words": ["违禁词"]}
            self.accounts = seed_accounts()
            self.staff = seed_staff()
            self.hotline = "2001"
            self.visitors = {}       # id -> visitor
            self.last_account = ""
            self.jsessions = {}      # id -> {"seen_back": n}
            self.sso = {}            # token -> {"custId": ...}
            self.inbox = []          # staff -> customer chat messages
            self.sent = []           # customer -> staff posts
            self.consults = []       # questions with their answers
            self.leave = []          # leave-messages with the account manager
            self.feedback = []       # branch leave-messages
            self.notices = []
            self.files = {}          # ("download" | "screen", name) -> bytes
            self.uploads = []
            self._ids = itertools.count(1)
            for n in seed_notices():
                self.add_notice(n)

    def next_id(self):
        return next(self._ids)

    # Accounts and visitors.
    def account_by_login(self, cust_id):
        for a in self.accounts.values():
            if cust_id and cust_id in (a["ssoCustId"], a["custId"]):
                return a
        return None

    def account_by_code(self, code):
        for a in self.accounts.values():
            if code and code == a["visitorCode"]:
                return a
        return None

    def new_visitor(self, account):
        vid = str(700000 + self.next_id())
        self.visitors[vid] = {"id": vid, "custId": account["custId"], "display": account["realName"],
                              "registered": False, "online": True, "heartbeats": 0}
        self.last_account = account["custId"]
        return self.visitors[vid]

    def visitor_account(self, vid):
        v = self.visitors.get(vid)
        return self.accounts.get(v["custId"]) if v else None

    def sso_session_of(self, account):
        return any(s["custId"] == account["custId"] for s in self.sso.values())

    def new_sso(self, account):
        token = secrets.token_hex(16)
        self.sso[token] = {"custId": account["custId"], "since": time.time()}
        return token

    def new_jsession(self):
        jid = secrets.token_hex(16).upper()
        self.jsessions[jid] = {"seen_back": 0}
        return jid

    # Staff.
    def staff_status(self, s):
        oc = s["onlineClient"]
        if not oc:
            return "offline"
        try:
            return "busy" if int("".join(itertools.takewhile(str.isdigit, oc)) or "0") >= 5 \
                else "online"
        except ValueError:
            return "online"

    def hotline_staff(self, peer=""):
        pool = [s for s in self.staff.values() if s["hotline"] and s["onlineClient"]]
        for s in pool:
            if s["id"] == peer:
                return s
        current = self.staff.get(self.hotline)
        if current and current["onlineClient"]:
            return current
        return pool[0] if pool else None

    # Records.
    def queue_message(self, account, channel, sender, body, msg_type="customservice_chat",
                      when=None, to_name="", mtype="", display=""):
        a = self.accounts.get(account)
        msg = {"seq": self.next_id(), "account": account, "channel": int(channel),
               "time": when or wire.now_text(), "msgFromId": sender.get("id", ""),
               "msgFromName": sender.get("realName", ""), "msgToId": "",
               "msgToName": to_name or (a["realName"] if a else ""), "msgBody": body,
               "msgType": msg_type, "type": mtype, "visitorDisplay": display, "delivered": False}
        self.inbox.append(msg)
        return msg

    def add_notice(self, n):
        seq = self.next_id()
        notice = {"seq": seq, "id": n.get("id") or str(9000 + seq), "subject": n.get("subject", ""),
                  "notice": n.get("notice", ""), "noticeTime": n.get("noticeTime") or wire.now_text(),
                  "realName": n.get("realName", "客户服务中心"), "khh": n.get("khh", ""),
                  "branchId": n.get("branchId", ""), "levelCodes": list(n.get("levelCodes", []))}
        self.notices.append(notice)
        return notice

    def notice_for(self, notice, account, level_code=None, branch=None):
        if notice["khh"] and notice["khh"] not in (account["custId"], account["ssoCustId"]):
            return False
        branch = account["branchId"] if branch is None else branch
        if notice["branchId"] and notice["branchId"] != branch:
            return False
        if notice["levelCodes"] and level_code is not None and level_code not in notice["levelCodes"]:
            return False
        return True

    def filtered(self, content):
        return any(w and w in content for w in self.config["filter_words"])

    def snapshot(self):
        with self.lock:
            return copy.deepcopy({
                "config": self.config, "accounts": self.accounts, "staff": self.staff,
                "hotline": self.hotline, "visitors": self.visitors,
                "last_account": self.last_account, "jsessions": self.jsessions,
                "sso_sessions": [dict(s, token="***") for s in self.sso.values()],
                "inbox": self.inbox, "sent": self.sent, "consults": self.consults,
                "leave": self.leave, "feedback": self.feedback, "notices": self.notices,
                "uploads": [{k: v for k, v in u.items() if k != "content"} for u in self.uploads],
            })
