from tests.helpers import FakeServerCase

GOOD = {"branchId": "3101", "userType": "1", "custId": "10001", "password": "123456",
        "clientType": "03"}


class SignOnTest(FakeServerCase):
    def test_login_answers(self):
        cases = [("good", {}, None),
                 ("wrong password", {"password": "x"}, "账号或密码错误"),
                 ("unknown account", {"custId": "nobody"}, "账号或密码错误"),
                 ("wrong type", {"userType": "16"}, "账号或密码错误"),
                 ("other branch", {"branchId": "1101"}, "营业部与账号不符")]
        for label, change, error in cases:
            with self.subTest(label):
                a = self.post_json("SSO", "/sso/login", dict(GOOD, **change))
                if error:
                    self.assertEqual(a, {"result": "error", "error": error})
                else:
                    self.assertEqual((a["result"], a["custId"], a["usertype"], a["tradeLevel"]),
                                     ("ok", "10001", "1", "1"))
                    self.assertEqual(len(a["token"]), 32)
                    self.assertTrue(a["user"])

    def test_session_lives_until_logout_or_expiry(self):
        token = self.post_json("SSO", "/sso/login", GOOD)["token"]
        self.assertEqual(self.post_json("SSO", "/sso/session", {"token": token})["custId"], "10001")
        self.assertEqual(self.post_json("SSO", "/sso/logout", {"token": token}), {"result": "ok"})
        gone = self.post_json("SSO", "/sso/session", {"token": token})
        self.assertEqual(gone["result"], "error")
        token = self.post_json("SSO", "/sso/login", GOOD)["token"]
        self.control("/sso/expire", {})
        self.assertEqual(self.post_json("SSO", "/sso/session", {"token": token})["result"], "error")
        self.assertEqual(self.post_json("SSO", "/sso/logout", {"token": "nothing"})["result"], "ok")

    def test_user_folder_may_differ_from_the_typed_account(self):
        self.control("/account", {"custId": "10001", "ssoCustId": "010001"})
        a = self.post_json("SSO", "/sso/login", GOOD)
        self.assertEqual(a["custId"], "010001")
        self.assertIn("<id>", self.login(cust="010001").text)

    def test_state_never_shows_tokens(self):
        token = self.post_json("SSO", "/sso/login", GOOD)["token"]
        self.assertNotIn(token, str(self.control("/state")))
