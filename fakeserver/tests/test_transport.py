import configparser
import socket
import urllib.parse

from tests.helpers import FakeServerCase


class RequestBytesTest(FakeServerCase):
    def test_raw_bytes_in_the_request_line_are_kept(self):
        # "报告" in UTF-8 holds 0x85 and 0xA0-range bytes that a Unicode split would eat;
        # the GBK pair stands for a value sent without conversion.
        cases = [("utf-8", "报告 1.doc".encode("utf-8")), ("gbk", "报告".encode("gbk")),
                 ("nel", b"a\x85b\xa0c")]
        for label, name in cases:
            with self.subTest(label):
                target = b"/fileDownloadAction.do?method=fileDownload&fileName=" + name
                self.assertEqual(self.get("U", target).status, 404)
                entry = self.log(server="U")[-1]
                self.assertEqual(entry["params_hex"]["fileName"], name.hex())
                self.assertIn(name.hex(), entry["request_line_hex"])
                self.control("/reset", {})

    def test_stored_file_is_found_by_its_raw_utf8_name(self):
        name = "150620123000001报告.doc"
        self.control("/file", {"kind": "download", "name": name, "content": "abc"})
        a = self.get("U", "/fileDownloadAction.do?method=fileDownload&fileName=" + name)
        self.assertEqual((a.status, a.body), (200, b"abc"))

    def test_expect_continue_is_answered_before_the_body(self):
        host, port = self.fake.hosts["M"].split(":")
        body = b"&msgFromId=x&method=sendYwzx"
        with socket.create_connection((host, int(port)), timeout=20) as s:
            s.sendall(b"POST /morvekpost HTTP/1.1\r\nHost: h\r\nExpect: 100-continue\r\n"
                      b"Content-Length: %d\r\n\r\n" % len(body))
            first = s.recv(64)
            self.assertTrue(first.startswith(b"HTTP/1.1 100"), first)
            s.sendall(body)
            answer = self.read_answer(s)
        self.assertEqual(answer.status, 200)
        self.assertEqual(self.log(server="M")[-1]["form"]["msgFromId"], "x")

    def test_chunked_body(self):
        body = b"&msgFromId=abc&method=sendYwzx"
        chunked = b"%x\r\n%s\r\n0\r\n\r\n" % (len(body), body)
        a = self.raw("M", b"POST /morvekpost HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked"
                          b"\r\n\r\n" + chunked)
        self.assertEqual(a.status, 200)
        self.assertEqual(bytes.fromhex(self.log(server="M")[-1]["body_hex"]), body)

    def test_path_parameters_are_cut_before_routing(self):
        a = self.get("W", "/customServiceAction.do;jsessionid=ABC?method=getSession&ram=1")
        self.assertEqual(a.json(), {"morvek_code": "success"})
        self.assertEqual(self.log(server="W")[-1]["path_params"], "jsessionid=ABC")

    def test_unknown_paths_answer_an_html_page(self):
        cases = [("W", "/nothing.do?method=x", True), ("W", "/visitorAction.do?method=x", True),
                 ("W", "/visitorAction.do?method=loginForAir", False),  # outside the context
                 ("K", "/parlinoMsgAction.do?method=recvMsgYwzx", True)]
        for key, target, ctx in cases:
            with self.subTest(key=key, target=target):
                a = self.get(key, target, context=ctx)
                self.assertEqual(a.status, 404)
                self.assertIn(b"<html>", a.body)


    def test_the_web_buttons_addresses_answer_pages(self):
        ini = configparser.ConfigParser()
        ini.optionxform = str
        ini.read_string(self.fake.domain_ini().decode("gbk"))
        for key in ("websiteUrl", "stockUrl", "tradeUrl"):
            with self.subTest(key=key):
                url = urllib.parse.urlsplit(ini["sys"][key])
                self.assertEqual((url.scheme, url.netloc), ("http", self.fake.hosts["W"]))
                a = self.get("W", url.path, context=False)
                self.assertEqual(a.status, 200)
                self.assertIn("<h1>", a.text)


class SessionCookieTest(FakeServerCase):
    def test_cookie_is_set_once_and_expected_back(self):
        first = self.get("W", "/commons/getjsessionid.jsp")
        cookie = first.header("Set-Cookie")
        self.assertRegex(cookie, r"^JSESSIONID=[0-9A-F]{32}; Path=/parlino$")
        jid = cookie.split(";")[0].split("=")[1]
        self.assertEqual(first.text, jid + "\r\n")
        again = self.get("W", "/commons/getjsessionid.jsp", headers={"Cookie": "JSESSIONID=" + jid})
        self.assertIsNone(again.header("Set-Cookie"))
        self.assertEqual(again.text, jid + "\r\n")
        self.assertEqual(self.control("/state")["jsessions"][jid]["seen_back"], 1)
        self.assertEqual(self.log(server="W")[-1]["cookies"], {"JSESSIONID": jid})

    def test_unknown_cookie_gets_a_new_session(self):
        a = self.get("W", "/commons/getjsessionid.jsp", headers={"Cookie": "JSESSIONID=OLD"})
        self.assertIsNotNone(a.header("Set-Cookie"))
        self.assertNotEqual(a.text.strip(), "OLD")
