import json
import urllib.parse

from firm import wire
from tests.helpers import FakeServerCase


def form(**fields):
    return "".join("&%s=%s" % (k, v.replace("&", "%26").replace("+", "%2B"))
               for k, v in fields.items())


def q(value):
    return urllib.parse.quote(value, safe="")


class ConsultTest(FakeServerCase):
    def ask(self, content, expert="3001"):
        return self.post("W", "/consult.do?method=saveExpertConsult", form(
            userId="700001", customCode="KH10001", realName="张三", branchId="3101",
            expertId=expert, expertName="张明", content=wire.encode_message(content), source="kq",
            ip="127.0.0.1")).json()["msg"]

    def page(self, user="KH10001", expert="3001", content="", page=1, size=6, s="", e=""):
        return self.get("W", "/consult.do?method=getExpertConsult&userId=%s&expertId=%s&content=%s"
                             "&pageNo=%d&pageSize=%d&sDate=%s&eDate=%s&ram=1"
                        % (q(user), expert, q(content), page, size, q(s), q(e))).json()

    def test_question_answer_and_poll(self):
        qid = self.ask("能买吗?")
        self.assertTrue(qid.isdigit())
        self.assertEqual(self.ask("有违禁词"), "isFilter")
        self.assertEqual(self.ask(""), "")
        self.assertEqual(self.ask("x", expert="nobody"), "")
        poll = "/morvek?type=FXS_LY^id=%s,99^random=2143124&ram=12" % qid
        self.assertEqual(self.get("A", poll).json(), {"morvek_code": "success", "data": []})
        self.control("/consult_answer", {"questionId": qid, "notice": "看好/持有"})
        [ans] = self.get("A", poll).json()["data"]
        self.assertEqual((ans["id"], ans["realname"], ans["notice"]), (int(qid), "张明", "看好*zxg;持有"))
        page = self.page()
        self.assertEqual(page["total"], 2)
        self.assertEqual([(r["id"], r["type"]) for r in page["results"]], [(qid, "问"), (qid, "答")])
        self.assertEqual(page["results"][0]["content"], wire.encode_message("能买吗?"))

    def test_paging_and_filters(self):
        ids = [self.ask("问题%d" % n) for n in range(3)]
        cases = [({}, 3, ids[::-1]), ({"user": ""}, 3, ids[::-1]), ({"user": "KH10002"}, 0, []),
                 ({"content": "问题1"}, 1, [ids[1]]), ({"size": 2, "page": 2}, 3, [ids[0]]),
                 ({"s": "2000-01-01", "e": "2000-01-02"}, 0, []), ({"expert": "3002"}, 0, [])]
        for args, total, want in cases:
            with self.subTest(args=args):
                page = self.page(**args)
                self.assertEqual(page["total"], total)
                self.assertEqual([r["id"] for r in page["results"]], want)


class LeaveMessageTest(FakeServerCase):
    def send(self, content):
        return self.post("F", "/parlinoKhjlMsgAction.do?method=sendParlinoKhjlMsgForKh", form(
            customCode="KH10001", khName="张三", customManagerId="4001",
            content=wire.encode_message(content), branchId="3101", userSource="kq")).json()["msg"]

    def page(self, code="KH10001", size=6):
        return self.get("F", "/parlinoKhjlMsgAction.do?method=getAllMsg&customCode=%s&pageNo=1"
                             "&pageSize=%d&sDate=&eDate=&edition=air&ram=1" % (code, size)).json()

    def test_send_reply_and_list(self):
        mid = self.send("a\\b/c")
        self.assertEqual(self.send("违禁词"), "isFilter")
        self.control("/leave_message", {"account": "10001", "msg": "月报"})
        page = self.page()
        self.assertEqual(page["total"], 2)
        mine = [r for r in page["results"] if r["id"] == mid][0]
        self.assertEqual((mine["msgType"], mine["msg"], mine["msgReply"], mine["realName"]),
                         ("khly", "a*fxg;b*zxg;c", None, "赵敏"))
        self.control("/leave_reply", {"id": mid, "reply": "好的?"})
        mine = [r for r in self.page()["results"] if r["id"] == mid][0]
        self.assertEqual(mine["msgReply"], "好的\uff1f")
        self.assertEqual(len(mine["msgReplyTime"]), 19)
        theirs = [r for r in self.page()["results"] if r["id"] != mid][0]
        self.assertEqual((theirs["msgType"], theirs["realName"]), ("wdly", "赵敏"))
        self.assertEqual(self.page("KH10002")["total"], 0)


class FeedbackTest(FakeServerCase):
    def save(self, content):
        return self.post("F", "/userFeedBackAction.do?method=saveForKQ", form(
            userId="500001", branchNo="101", customerCode="KH10001", source="11", city="101",
            name="张三", backContent=wire.encode_message(content), tel="138", email="a@b.c",
            ip="127.0.0.1", capitalAcount="310010001")).json()["msg"]

    def test_save_reply_and_list(self):
        back = self.save("1+1=2 & more")
        self.assertEqual(self.save("违禁词"), "isFilter")
        rec = self.control("/state")["feedback"][0]
        self.assertEqual((rec["backContent"], rec["source"], rec["capitalAcount"]),
                         (wire.encode_message("1+1=2 & more"), "11", "310010001"))
        self.control("/feedback_reply", {"backId": back, "delNotion": "已处理/谢谢"})
        page = self.get("F", "/userFeedBackAction.do?method=getFeedBackForKQ&userId=KH10001"
                             "&pageNo=1&pageSize=2&sDate=&eDate=&ram=1").json()
        [r] = page["results"]
        self.assertEqual((page["total"], r["backId"], r["delStatus"], r["delNotion"]),
                         (1, back, "1", "已处理*zxg;谢谢"))


class NoticeTest(FakeServerCase):
    def history(self, code="KH10001", s="", e="", size=6):
        return self.get("W", "/parlinoNoticeAction.do?method=getHistoryNotices&customCode=%s"
                             "&pageNo=1&pageSize=%d&startDate=%s&endDate=%s&ram=1"
                        % (code, size, q(s), q(e))).json()

    def test_history_filters_by_customer_and_date(self):
        self.control("/notice", {"subject": "个人", "notice": "x", "khh": "10001",
                                 "noticeTime": "2012-07-01 10:00:00"})
        self.control("/notice", {"subject": "别人", "notice": "y", "khh": "10002",
                                 "noticeTime": "2012-07-02 10:00:00"})
        cases = [({}, ["个人", "新股申购提示", "系统升级通知"]),
                 ({"s": "2012-06-10", "e": "2012-06-30"}, ["新股申购提示"]),
                 ({"code": "KH10002"}, ["别人", "新股申购提示", "系统升级通知"]),
                 ({"code": "nobody"}, [])]
        for args, subjects in cases:
            with self.subTest(args=args):
                page = self.history(**args)
                self.assertEqual([r["subject"] for r in page["results"]], subjects)
                self.assertEqual(page["total"], len(subjects))

    def test_notice_check_since_a_point(self):
        check = {"custId": "10001", "levelCode": "3", "branchId": "3101", "since": ""}
        first = self.post_json("A", "/notice/new", check)
        self.assertEqual((first["result"], len(first["notices"])), ("ok", 2))
        self.control("/notice", {"subject": "新", "notice": "z", "levelCodes": ["10"]})
        self.control("/notice", {"subject": "给我", "notice": "z", "levelCodes": ["3"]})
        later = self.post_json("A", "/notice/new", dict(check, since=first["cursor"]))
        self.assertEqual([n["subject"] for n in later["notices"]], ["给我"])
        again = self.post_json("A", "/notice/new", dict(check, since=later["cursor"]))
        self.assertEqual(again["notices"], [])
        self.assertEqual(self.post_json("A", "/notice/new", {"custId": "x"})["result"], "error")


class BranchTest(FakeServerCase):
    def test_version_list_and_directory(self):
        cases = [("20120601", "false"), ("20110101", "true"), ("", "true")]
        for version, want in cases:
            with self.subTest(version=version):
                got = self.get("W", "/customServiceAction.do?method=getBranchVersion&version=%s"
                                    "&ram=1" % version)
                self.assertEqual(got.text, want)
        doc = self.get("W", "/lastbranch.txt").body
        self.assertTrue(doc.startswith(b"\xef\xbb\xbf{"))
        parsed = json.loads(doc[3:].decode("utf-8"))
        self.assertEqual(parsed["version"], "20120601")
        self.assertEqual(parsed["branchList"]["HD"][0], {"id": "3101", "label": "上海浦东营业部"})
        branches = self.get("W", "/userFeedBackAction.do?method=getBranchListForKQ&provinceId=3100"
                                 "&ram=1").json()["results"]
        self.assertEqual([b["branchId"] for b in branches], ["3101", "3102"])
        self.assertEqual(branches[0]["branchNo"], "101")

    def test_every_account_finds_its_branch_under_its_province(self):
        # The province code the client derives from a branch id, and the
        # provinces its leave-message window offers.
        def province_of(branch):
            if branch in ("4000", "5188"):
                return branch
            if branch[:2] == "44" and 4 <= int(branch[2:]) <= 16 and branch != "4407":
                return "4000"
            if branch in ("5107", "5108", "5110"):
                return branch[:2] + "88"
            return branch[:2] + "00"
        offered = {"1100", "1200", "3100", "3200", "3300", "3500", "4000", "4400", "5100", "5188"}
        from firm.state import BRANCHES, seed_accounts
        listed = set()
        for _, province, _, branch, name in BRANCHES:
            with self.subTest(branch=branch):
                self.assertEqual(province, province_of(branch))
                self.assertIn(province, offered)
                answer = self.get("W", "/userFeedBackAction.do?method=getBranchListForKQ"
                                       "&provinceId=%s&ram=1" % province).json()["results"]
                self.assertIn((branch, name), [(b["branchId"], b["branchName"]) for b in answer])
                listed.add(branch)
        for account in seed_accounts().values():
            with self.subTest(account=account["custId"]):
                self.assertIn(account["branchId"], listed)
                self.assertEqual(account["provinceId"], province_of(account["branchId"]))
