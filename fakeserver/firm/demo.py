"""Demo mode: staff who answer, an adviser, notices, replies and a file offer."""
import threading

from . import wire
from .servers import add_leave

CHAT_DELAY = 1.5
ANSWER_DELAY = 4.0
REPLY_DELAY = 5.0
NOTICE_DELAY = 8.0

OFFERED_FILE = "市场周报.txt"
OFFERED_CONTENT = "本周市场回顾与下周展望（演示文件）。\r\n".encode("gbk")


class Demo:
    def __init__(self, state):
        self.state = state
        self.timers = []
        self.lock = threading.Lock()
        self.reset()

    def reset(self):
        self.offered = set()     # accounts that were offered the file
        self.welcomed = set()    # accounts that got the welcome notice

    def stop(self):
        with self.lock:
            timers, self.timers = self.timers, []
        for t in timers:
            t.cancel()

    def later(self, delay, fn, *args):
        def run():
            with self.state.lock:
                fn(*args)
        t = threading.Timer(delay, run)
        t.daemon = True
        with self.lock:
            self.timers = [x for x in self.timers if x.is_alive()] + [t]
        t.start()

    def on_event(self, kind, **kw):
        getattr(self, "on_" + kind)(**kw)

    def on_login(self, account, visitor):
        if account["custId"] in self.welcomed:
            return
        self.welcomed.add(account["custId"])
        self.later(NOTICE_DELAY, self.state.add_notice, {
            "subject": "欢迎使用在线服务", "khh": account["custId"],
            "notice": "%s，您好！有问题可随时咨询在线客服、投资顾问或您的客户经理。" % account["realName"],
            "realName": "客户服务中心"})

    def on_chat(self, record, visitor, peer):
        if record["server"] == "O" or not peer["onlineClient"]:
            return
        channel = 3 if record.get("method") == "sendKhjl" else 1
        kind = record.get("msgType", "")
        account = visitor["custId"]
        if kind == "visitor_chat":
            reply = "您好，我是%s。您说的“%s”已收到，请稍候。" % (peer["realName"], record["text"][:40])
            self.later(CHAT_DELAY, self.say, account, channel, peer, reply)
            if account not in self.offered:
                self.offered.add(account)
                self.later(CHAT_DELAY * 2, self.offer, account, channel, peer)
        elif kind == "visitor_appraisal":
            self.later(CHAT_DELAY, self.say, account, channel, peer, "感谢您的评价！")
        elif kind == "visitor_screen":
            self.later(CHAT_DELAY, self.say, account, channel, peer, "截图已收到，正在查看。")
        elif kind == "fileUpload":
            self.later(CHAT_DELAY, self.send, account, channel, peer, "", "fileUpload_accept")

    def say(self, account, channel, peer, text):
        self.send(account, channel, peer, wire.encode_message(text), "customservice_chat")

    def send(self, account, channel, peer, body, msg_type):
        self.state.queue_message(account, channel, peer, body, msg_type)

    def offer(self, account, channel, peer):
        name = wire.now_text().replace("-", "").replace(":", "").replace(" ", "")[2:] + "000"
        name += OFFERED_FILE
        self.state.files[("download", name)] = OFFERED_CONTENT
        self.send(account, channel, peer, name, "fileUpload")

    def on_consult(self, consult):
        def answer():
            adviser = self.state.staff.get(consult["expertId"], {})
            question = wire.decode_message(consult["content"])
            consult["answers"].append({
                "realname": adviser.get("realName", ""), "time": wire.now_text(),
                "notice": wire.encode_message("关于“%s”：建议控制仓位、分批操作，注意风险。"
                                              % question[:40])})
        self.later(ANSWER_DELAY, answer)

    def on_leave(self, message):
        def reply():
            message["msgReply"] = wire.encode_message("您的留言已收到，我会尽快与您联系。")
            message["msgReplyTime"] = wire.now_text()
        self.later(REPLY_DELAY, reply)
        a = self.state.account_by_code(message["customCode"])
        manager = self.state.staff.get(a["khjlId"], {}) if a else {}
        if manager:
            self.later(REPLY_DELAY * 2, add_leave, self.state, message["customCode"], "wdly",
                       wire.encode_message("本月投资策略报告已发布，欢迎来电咨询。"),
                       manager.get("realName", ""))

    def on_feedback(self, feedback):
        def reply():
            feedback.update(delNotion=wire.encode_message("营业部已处理您的留言，谢谢！"),
                            delUserName="营业部客服", delStatus="1", handleTime=wire.now_text())
        self.later(REPLY_DELAY, reply)
