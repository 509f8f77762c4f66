import threading

from firm import wire
from tests.helpers import FakeServerCase

SESSION = "/customServiceAction.do?method=getSession&ram=1"


class RuleTest(FakeServerCase):
    def test_fail_and_raw_answers(self):
        cases = [({"action": "fail"}, 500, b""),
                 ({"action": "fail", "status": 404, "body": "<html>x</html>"}, 404, b"<html>x</html>"),
                 ({"action": "raw", "body_b64": "AAEC"}, 200, b"\x00\x01\x02"),
                 ({"action": "raw", "status": 500, "body": '{"morvek_code":"success"}'}, 500,
                  b'{"morvek_code":"success"}')]
        for rule, status, body in cases:
            with self.subTest(rule=rule):
                self.control("/rule", dict(rule, server="W", path="/customServiceAction.do",
                                           method="getSession"))
                a = self.get("W", SESSION)
                self.assertEqual((a.status, a.body), (status, body))
                self.assertEqual(self.get("W", SESSION).status, 200)  # only the next one

    def test_rule_matches_server_path_and_method(self):
        self.control("/rule", {"server": "W", "path": "/customServiceAction.do",
                               "method": "getBranchVersion", "action": "fail", "count": 0})
        self.assertEqual(self.get("W", SESSION).status, 200)
        self.assertEqual(self.get("F", SESSION).status, 404)
        for _ in range(3):
            self.assertEqual(self.get("W", "/customServiceAction.do?method=getBranchVersion"
                                           "&version=1").status, 500)
        self.control("/clear_rules", {})
        self.assertEqual(self.get("W", "/customServiceAction.do?method=getBranchVersion"
                                       "&version=1").status, 200)

    def test_prefix_path_and_dropped_connection(self):
        self.control("/rule", {"server": "U", "path": "/screen/*", "action": "close"})
        a = self.get("U", "/screen/2012/06/20/x.jpg;jsessionid=1?a=1")
        self.assertEqual(a.status, 0)
        self.assertEqual(self.log(server="U")[-1]["status"], 0)
        self.assertEqual(self.log(server="U")[-1]["sent_ms"], 0)  # nothing went out

    def test_hang_until_released(self):
        rule = self.control("/rule", {"server": "W", "path": "/customServiceAction.do",
                                      "action": "stall", "hang": True})["id"]
        done = []
        t = threading.Thread(target=lambda: done.append(self.get("W", SESSION)))
        t.start()
        entry = self.log(server="W", wait_ms=20000)[-1]
        self.assertEqual((entry["status"], entry["sent_ms"]), (0, 0))  # arrived, not answered
        self.assertEqual(done, [])
        released = wire.clock_ms()
        self.control("/release", {"id": rule})
        t.join(20)
        received = wire.clock_ms()
        self.assertEqual(done[0].json(), {"morvek_code": "success"})
        entry = self.log(server="W")[-1]
        self.assertEqual(entry["status"], 200)
        # Stamped when the answer went out, on the clock the clients read.
        self.assertTrue(released <= entry["sent_ms"] <= received, (released, entry, received))

    def test_hang_after_the_request_took_effect(self):
        rule = self.control("/rule", {"server": "W", "path": "/consult.do",
                                      "method": "saveExpertConsult", "action": "stall",
                                      "hang": True, "after": True})["id"]
        done = []
        body = "userId=v1&customCode=KH10001&expertId=3001&content=q"
        t = threading.Thread(target=lambda: done.append(
            self.post("W", "/consult.do?method=saveExpertConsult", body)))
        t.start()
        self.log(server="W", wait_ms=20000)
        # Saved while its answer is held.
        self.assertEqual(len(self.control("/state")["consults"]), 1)
        self.assertEqual(self.log(server="W")[-1]["status"], 0)
        self.assertEqual(done, [])
        self.control("/release", {"id": rule})
        t.join(20)
        self.assertEqual(done[0].json()["msg"], self.control("/state")["consults"][0]["id"])

    def test_bad_control_requests(self):
        for path, body in [("/rule", {"server": "W"}), ("/rule", {"server": "W", "path": "/",
                                                                  "action": "explode"}),
                           ("/presence", {"staff": "nobody", "status": "online"}),
                           ("/consult_answer", {"questionId": "1", "notice": "x"})]:
            with self.subTest(path=path, body=body):
                with self.assertRaises(AssertionError):
                    self.control(path, body)


class LogTest(FakeServerCase):
    def test_filters_and_reset(self):
        self.get("W", SESSION)
        self.get("K", "/visitorAction.do?method=detection&visitorId=1", context=False)
        self.post("M", "/morvekpost", "&a=1")
        self.assertEqual([e["server"] for e in self.log()], ["W", "K", "M"])
        self.assertEqual(len(self.log(server="K", method="detection")), 1)
        self.assertEqual(len(self.log(path="/morvekpost")), 1)
        self.assertEqual(len(self.log(path="/parlino/customServiceAction.do")), 1)
        since = self.log()[1]["seq"]
        self.assertEqual([e["server"] for e in self.log(since=since)], ["M"])
        self.assertEqual(self.log(bodies="0")[-1]["body_hex"], "")
        self.assertEqual(self.log()[-1]["form"], {"a": "1"})
        self.control("/reset", {})
        self.assertEqual(self.log(), [])
