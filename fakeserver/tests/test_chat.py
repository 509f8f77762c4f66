from firm import wire
from tests.helpers import FakeServerCase


def body(**fields):
    return "".join("&%s=%s" % kv for kv in fields.items())


class PollTest(FakeServerCase):
    def test_messages_arrive_once_on_their_channel(self):
        vid = self.visitor()
        self.control("/message", {"channel": 1, "from": "1001", "msgBody": "a/b?"})
        self.control("/message", {"channel": 3, "from": "4001", "msgBody": "hi",
                                  "msgType": "customservice_accept"})
        first = self.poll(vid, 1)
        self.assertEqual(len(first["time"]), 19)
        [m] = first["messages"]["message"]
        self.assertEqual((m["msgFromId"], m["msgFromName"], m["msgToId"], m["msgBody"]),
                         ("1001", "客服小王", vid, "a*zxg;b\uff1f"))
        self.assertEqual(self.poll(vid, 1)["messages"]["message"], [])
        [k] = self.poll(vid, 3)["messages"]["message"]
        self.assertEqual(k["msgType"], "customservice_accept")

    def test_cursor_holds_back_older_messages(self):
        vid = self.visitor()
        self.control("/message", {"from": "1001", "msgBody": "old", "time": "2012-01-01 00:00:00"})
        self.control("/message", {"from": "1001", "msgBody": "new", "time": "2013-01-01 00:00:00"})
        got = self.poll(vid, 1, cursor="2012-06-01 00:00:00")["messages"]["message"]
        self.assertEqual([m["msgBody"] for m in got], ["new"])
        self.assertEqual(self.log(method="recvMsgYwzx")[-1]["params"]["msgTime"],
                         "2012-06-01 00:00:00")

    def test_messages_wait_for_the_account_and_a_live_visitor(self):
        self.control("/message", {"account": "10002", "from": "1001", "msgBody": "x"})
        mine = self.visitor("10001")
        self.assertEqual(self.poll(mine)["messages"]["message"], [])
        theirs = self.visitor("10002")
        self.assertEqual(len(self.poll(theirs)["messages"]["message"]), 1)
        self.assertEqual(self.poll("unknown")["messages"]["message"], [])

    def test_bad_queue_requests_are_refused(self):
        with self.assertRaises(AssertionError):
            self.control("/message", {"from": "1001", "msgBody": "x"})  # nobody logged in
        self.visitor()
        with self.assertRaises(AssertionError):
            self.control("/message", {"from": "nobody", "msgBody": "x"})


class SendTest(FakeServerCase):
    def test_posts_are_recorded_as_sent(self):
        vid = self.visitor()
        text = wire.encode_message("1+1 & 50% <b>")
        sent = body(msgFromId=vid, msgFromName="张三", msgToId="1001", msgToName="客服小王",
                    msgBody=text.replace("&", "%26").replace("+", "%2B"), msgType="visitor_chat",
                    action="parlinoMsgAction.do", method="sendYwzx", msgSenderType="visitor",
                    isMsgRefresh="1", visitorDisplay="张三")
        self.assertEqual(self.post("M", "/morvekpost", sent).json(), {"morvek_code": "success"})
        [rec] = self.control("/state")["sent"]
        self.assertEqual((rec["server"], rec["text"], rec["msgFromName"]),
                         ("M", "1+1 & 50% <b>", "张三"))

    def test_offline_post_goes_to_the_offline_server(self):
        vid = self.visitor()
        sent = body(msgFromId=vid, msgToId="4001", msgBody="x", msgType="visitor_chat",
                    method="sendOfflineMsg", type="khjl")[1:]
        self.assertEqual(self.post("O", "/morvekpost", sent).json()["morvek_code"], "success")
        self.assertEqual(self.control("/state")["sent"][0]["type"], "khjl")

    def test_refusals(self):
        vid = self.visitor()
        cases = [("unknown sender", "M", body(msgFromId="1", msgToId="1001", method="sendYwzx")),
                 ("unknown peer", "M", body(msgFromId=vid, msgToId="9", method="sendYwzx")),
                 ("offline method online", "M",
                  body(msgFromId=vid, msgToId="1001", method="sendOfflineMsg")),
                 ("online method offline", "O",
                  body(msgFromId=vid, msgToId="1001", method="sendYwzx"))]
        for label, key, sent in cases:
            with self.subTest(label):
                self.assertEqual(self.post(key, "/morvekpost", sent).json()["morvek_code"], "error")
        self.assertEqual(self.control("/state")["sent"], [])
