from firm import demo
from tests.helpers import FakeServerCase


class DemoTest(FakeServerCase):
    demo = True

    def setUp(self):
        for name in ("CHAT_DELAY", "ANSWER_DELAY", "REPLY_DELAY", "NOTICE_DELAY"):
            self.addCleanup(setattr, demo, name, getattr(demo, name))
            setattr(demo, name, 0.01)
        super().setUp()

    def messages(self, vid, channel=1):
        return self.poll(vid, channel)["messages"]["message"]

    def test_staff_answer_and_offer_a_file(self):
        vid = self.login().text.split("<id>")[1].split("<")[0]
        self.post("M", "/morvekpost", "&msgFromId=%s&msgToId=1001&msgBody=hello&msgType=visitor_chat"
                                      "&method=sendYwzx" % vid)
        got = []
        self.wait_until(lambda: got.extend(self.messages(vid)) or len(got) >= 2)
        self.assertEqual([m["msgType"] for m in got], ["customservice_chat", "fileUpload"])
        self.assertIn("hello", got[0]["msgBody"])
        dl = self.get("U", "/fileDownloadAction.do?method=fileDownload&fileName=" + got[1]["msgBody"])
        self.assertEqual(dl.status, 200)

    def test_adviser_answers_and_notice_appears(self):
        self.login()
        qid = self.post("W", "/consult.do?method=saveExpertConsult",
                        "&customCode=KH10001&expertId=3001&content=x").json()["msg"]
        poll = "/morvek?type=FXS_LY^id=%s^random=2143124&ram=1" % qid
        self.wait_until(lambda: self.get("A", poll).json()["data"])
        self.wait_until(lambda: any(n["subject"] == "欢迎使用在线服务"
                                    for n in self.control("/state")["notices"]))
