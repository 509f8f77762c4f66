import base64

from tests.helpers import FakeServerCase

JPEG = b"\xff\xd8\xff\xe0fake-jpeg\xff\xd9"


def multipart(name_bytes, content, part="file"):
    b = b"----b0undary"
    return (b"--" + b + b'\r\nContent-Disposition: form-data; name="' + part.encode() +
            b'"; filename="' + name_bytes + b'"\r\nContent-Type: application/octet-stream\r\n\r\n' +
            content + b"\r\n--" + b + b"--\r\n"), "multipart/form-data; boundary=" + b.decode()


class UploadTest(FakeServerCase):
    def test_multipart_upload_then_download(self):
        name = "报告 v1.doc"
        data, ctype = multipart(name.encode("utf-8"), b"\x00\x01body\r\n")
        for method in ("uploadFileForYwzx", "uploadFileForKhjl"):
            with self.subTest(method):
                a = self.post("U", "/fileUploadAction.do?method=%s&msgFromId=700001" % method, data,
                              headers={"Content-Type": ctype, "Expect": ""})
                server_name = a.text
                self.assertEqual(len(server_name), 15 + len(name))
                self.assertTrue(server_name.endswith(name))
                got = self.get("U", "/fileDownloadAction.do?method=fileDownload&fileName="
                               + server_name)
                self.assertEqual((got.status, got.body), (200, b"\x00\x01body\r\n"))
        self.assertEqual([u["method"] for u in self.control("/state")["uploads"]],
                         ["uploadFileForYwzx", "uploadFileForKhjl"])

    def test_upload_without_the_file_part_is_an_error(self):
        data, ctype = multipart(b"a.txt", b"x", part="other")
        cases = [(data, ctype), (b"plain", "text/plain")]
        for sent, kind in cases:
            with self.subTest(kind):
                a = self.post("U", "/fileUploadAction.do?method=uploadFileForYwzx&msgFromId=1", sent,
                              headers={"Content-Type": kind})
                self.assertEqual(a.text, "error")


class ScreenTest(FakeServerCase):
    def session(self):
        return self.get("W", "/commons/getjsessionid.jsp").text.strip()

    def test_screenshot_posted_as_xml_is_served_under_its_date(self):
        name = "20120620153000.jpg"
        a = self.post("U", "/fileUploadAction.do?method=screen&a=700001&fileName=" + name, JPEG,
                      headers={"Content-Type": "text/xml", "Expect": ""})
        self.assertEqual(a.status, 200)
        jid = self.session()
        cases = [("known session", "2012/06/20/%s;jsessionid=%s" % (name, jid), 200),
                 ("no session", "2012/06/20/%s;jsessionid=" % name, 403),
                 ("unknown session", "2012/06/20/%s;jsessionid=X" % name, 403),
                 ("wrong date folder", "2012/06/21/%s;jsessionid=%s" % (name, jid), 404),
                 ("missing", "2012/06/20/20120620000000.jpg;jsessionid=%s" % jid, 404)]
        for label, path, status in cases:
            with self.subTest(label):
                got = self.get("U", "/screen/" + path + "?a=700001")
                self.assertEqual(got.status, status)
                if status == 200:
                    self.assertEqual(got.body, JPEG)
        up = self.control("/state")["uploads"][0]
        self.assertEqual((up["kind"], up["content_type"], up["size"]), ("screen", "text/xml", len(JPEG)))

    def test_staff_screenshot_and_file_offer_are_queued(self):
        vid = self.visitor()
        self.control("/offer_screen", {"from": "1001", "name": "20120620010203.jpg",
                                       "content_b64": base64.b64encode(JPEG).decode()})
        offer = self.control("/offer_file", {"from": "1001", "name": "周报.txt",
                                             "content": "text"})
        kinds = [(m["msgType"], m["msgBody"]) for m in self.poll(vid)["messages"]["message"]]
        self.assertEqual(kinds, [("customservice_screen", "20120620010203.jpg"),
                                 ("fileUpload", offer["name"])])
        self.assertEqual(offer["name"][15:], "周报.txt")
        got = self.get("U", "/fileDownloadAction.do?method=fileDownload&fileName=" + offer["name"])
        self.assertEqual(got.body, b"text")
