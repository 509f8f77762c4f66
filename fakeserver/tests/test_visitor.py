import xml.etree.ElementTree as ET

from tests.helpers import FakeServerCase


def xml_of(answer):
    return ET.fromstring(answer.body)


class LoginTest(FakeServerCase):
    def test_login_answers(self):
        cases = [("good", "10001", "123456", "3", True), ("wrong password", "10001", "x", "3", False),
                 ("unknown", "55555", "123456", "3", False),
                 ("staff code for a customer", "10001", "123456", "1", False),
                 ("internal staff", "90001", "123456", "1", True),
                 ("empty password without sign-on", "10001", "", "3", False)]
        for label, cust, pwd, utype, ok in cases:
            with self.subTest(label):
                root = xml_of(self.login(cust, pwd, utype))
                self.assertEqual(root.findtext("forceversion"), "false")
                self.assertEqual(root.find("id") is not None, ok)

    def test_profile_fields(self):
        root = xml_of(self.login())
        want = {"realName": "张三", "branchId": "3101", "visitorCode": "KH10001", "khjlId": "4001",
                "userId": "500001", "account": "310010001", "from": "kq", "display": "张三"}
        for k, v in want.items():
            self.assertEqual(root.findtext(k), v, k)
        self.assertEqual(len(root.findtext("times/ywzxTime")), 19)
        self.assertEqual(len(root.findtext("times/khjlTime")), 19)
        self.assertEqual(self.control("/state")["visitors"][root.findtext("id")]["custId"], "10001")

    def test_cached_sign_on_logs_in_without_password(self):
        self.post_json("SSO", "/sso/login", {"branchId": "3101", "userType": "1", "custId": "10001",
                                             "password": "123456", "clientType": "03"})
        self.assertIsNotNone(xml_of(self.login(pwd="")).find("id"))

    def test_forced_version(self):
        self.control("/config", {"forceversion": True})
        root = xml_of(self.login())
        self.assertEqual(root.findtext("forceversion"), "true")
        self.assertEqual(self.control("/state")["visitors"], {})


class VisitorTest(FakeServerCase):
    def call(self, method, **params):
        query = "".join("&%s=%s" % kv for kv in params.items())
        return self.get("K", "/visitorAction.do?method=%s%s&ram=3" % (method, query),
                        context=False).json()["morvek_code"]

    def test_register_heartbeat_logout(self):
        vid = xml_of(self.login()).findtext("id")
        steps = [("insertVisitor", {"displayName": "%E5%BC%A0%E4%B8%89"}, "success"),
                 ("insertVisitor", {"displayName": "nobody"}, "error"),
                 ("detection", {"visitorId": vid}, "success"),
                 ("detection", {"visitorId": "1"}, "error"),
                 ("logout", {"visitorId": vid}, "success"),
                 ("detection", {"visitorId": vid}, "error"),
                 ("logout", {"visitorId": vid}, "error")]
        for method, params, want in steps:
            with self.subTest(method=method, params=params):
                self.assertEqual(self.call(method, **params), want)
        v = self.control("/state")["visitors"][vid]
        self.assertEqual((v["registered"], v["heartbeats"], v["online"]), (True, 1, False))


class ContactsTest(FakeServerCase):
    def contacts(self, branch="3101", khjl="4001"):
        return xml_of(self.get("W", "/customServiceAction.do?method=searchCustomServciesForAir"
                                    "&branchId=%s&khjlId=%s&ram=1" % (branch, khjl)))

    def presence(self, peer=""):
        return xml_of(self.get("K", "/customServiceAction.do?method=searchCustomServciesForAir"
                                    "&branchId=3101&khjlId=4001&kf73164=%s&ram=1" % peer,
                               context=False))

    def ids(self, root, group):
        return [m.findtext("id") for m in root.find(group)]

    def test_contact_groups(self):
        root = self.contacts()
        self.assertEqual(self.ids(root, "zxkfs"), ["1001", "1002"])
        self.assertEqual(self.ids(root, "fxss"), ["3001", "3002"])
        self.assertEqual(self.ids(root, "khjls"), ["4001"])
        self.assertEqual(self.ids(self.contacts(khjl="0"), "khjls"), [])
        # Empty fields come as the text null, as the firm's server writes them.
        self.assertEqual(root.find("zxkfs")[1].findtext("onlineClient"), "null")

    def test_member_elements(self):
        member = ["id", "realName", "certificatenum", "introduce", "userphotoname", "branchName",
                  "employeeId", "onlineClient", "isOpenkhjlq"]
        cases = [("contact list", self.contacts, member),
                 ("presence", self.presence, member + ["telephone", "email",
                                                       "messageServerDomain"])]
        for label, fetch, children in cases:
            with self.subTest(label):
                root = fetch()
                for group in ("zxkfs", "fxss", "khjls"):
                    for m in root.find(group):
                        self.assertEqual(sorted(c.tag for c in m), sorted(children), group)
                self.assertEqual(root.find("khjls")[0].findtext("isOpenkhjlq"), "1")
                self.assertEqual(root.find("zxkfs")[0].findtext("isOpenkhjlq"), "null")
        hot = self.presence().find("zxkf73164")
        self.assertEqual(sorted(c.tag for c in hot), sorted([
            "id", "realName", "employeeId", "onlineClient", "messageServerDomain",
            "certifiCateNum", "introduce", "userphotoname", "branchName", "telephone", "email"]))

    def test_presence_lists_who_is_online(self):
        root = self.presence()
        self.assertEqual(self.ids(root, "zxkfs"), ["1001"])
        self.assertEqual(self.ids(root, "fxss"), ["3001"])
        self.assertEqual(root.find("khjls")[0].findtext("messageServerDomain"),
                         self.fake.hosts["M"])
        self.assertEqual(root.findtext("zxkf73164/id"), "2001")
        steps = [("3002", "busy", "fxss", ["3001", "3002"], "5"),
                 ("3001", "offline", "fxss", ["3002"], None),
                 ("4001", "offline", "khjls", [], None)]
        for staff, status, group, ids, client in steps:
            with self.subTest(staff=staff, status=status):
                self.control("/presence", {"staff": staff, "status": status})
                root = self.presence()
                self.assertEqual(self.ids(root, group), ids)
                if client:
                    self.assertEqual(root.find(group)[-1].findtext("onlineClient"), client)

    def test_hotline_member(self):
        self.control("/staff", {"id": "2002", "category": "zxkf", "realName": "热线二",
                                "onlineClient": "1", "hotline": True})
        self.assertEqual(self.presence(peer="2002").findtext("zxkf73164/id"), "2002")
        self.assertEqual(self.presence().findtext("zxkf73164/id"), "2001")
        self.control("/presence", {"staff": "2001", "status": "offline"})
        self.assertEqual(self.presence().findtext("zxkf73164/id"), "2002")
        self.control("/presence", {"staff": "2002", "status": "offline"})
        self.assertEqual(self.presence().findtext("zxkf73164/id"), "null")
