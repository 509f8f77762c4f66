import unittest

from firm import wire


class EscapeTest(unittest.TestCase):
    def test_encode_and_decode(self):
        cases = [
            ("a/b<c>?d", "a*zxg;b&lt;c&gt;\uff1fd"),
            ("5% & more", "5\uff05 \uff06 more"),
            ('say "hi" it\'s \\', "say \u201chi\u201c it\u2018s *fxg;"),
            ("", ""),
            ("plain 中文", "plain 中文"),
            ("right \u201d quote", "right \u201d quote"),
        ]
        for plain, escaped in cases:
            with self.subTest(plain=plain):
                self.assertEqual(wire.encode_message(plain), escaped)
                if "\u201d" not in plain:
                    self.assertEqual(wire.decode_message(escaped), plain)


class ParamsTest(unittest.TestCase):
    def test_query_decodes_in_full_and_keeps_plus(self):
        q = wire.parse_query(b"method=x&name=%E5%BC%A0&a+b=1%2B1&empty=&dup=1&dup=2&raw=\xd5\xc5")
        self.assertEqual(q["name"], "张".encode())
        self.assertEqual(q["a+b"], b"1+1")
        self.assertEqual(q["empty"], b"")
        self.assertEqual(q["dup"], b"1")
        self.assertEqual(q["raw"], b"\xd5\xc5")  # a GBK byte pair stays as sent

    def test_caret_separates_when_asked(self):
        q = wire.parse_query(b"type=FXS_LY^id=7,12^random=2143124&ram=5", b"&^")
        self.assertEqual((q["type"], q["id"], q["random"], q["ram"]),
                         (b"FXS_LY", b"7,12", b"2143124", b"5"))
        self.assertEqual(wire.parse_query(b"type=FXS_LY^id=7")["type"], b"FXS_LY^id=7")

    def test_form_decodes_only_amp_and_plus(self):
        f = wire.parse_form(b"&msgBody=1%2B1 %26 50% %41=x&name=\xe5\xbc\xa0")
        self.assertEqual(f["msgBody"], b"1+1 & 50% %41=x")
        self.assertEqual(f["name"], "张".encode())


class DateRangeTest(unittest.TestCase):
    def test_bounds(self):
        cases = [("2012-06-20 10:00:00", "", "", True),
                 ("2012-06-20 10:00:00", "2012-06-20", "2012-06-20", True),
                 ("2012-06-20 10:00:00", "2012-06-21", "", False),
                 ("2012-06-20 10:00:00", "", "2012-06-19", False)]
        for t, start, end, want in cases:
            with self.subTest(t=t, start=start, end=end):
                self.assertEqual(wire.in_range(t, start, end), want)
