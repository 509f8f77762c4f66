"""Byte-level helpers: query and form parsing, message escapes, times."""
import re
import time

_PCT = re.compile(rb"%([0-9A-Fa-f]{2})")

# The nine message escapes, in the order the client applies them.
ESCAPES = [
    ("?", "\uff1f"),
    ('"', "\u201c"),
    ("'", "\u2018"),
    ("%", "\uff05"),
    ("&", "\uff06"),
    ("\\", "*fxg;"),
    ("/", "*zxg;"),
    ("<", "&lt;"),
    (">", "&gt;"),
]


def encode_message(text):
    for plain, escaped in ESCAPES:
        text = text.replace(plain, escaped)
    return text


def decode_message(text):
    for plain, escaped in ESCAPES:
        text = text.replace(escaped, plain)
    return text


def percent_decode(raw):
    """Full percent decoding of bytes; "+" stays "+"."""
    return _PCT.sub(lambda m: bytes([int(m.group(1), 16)]), raw)


def form_decode(raw):
    """Form bodies: the client escapes only "&" and "+" there."""
    return re.sub(rb"%2[bB]", b"+", re.sub(rb"%26", b"&", raw))


def split_pairs(raw, seps=b"&"):
    """Raw name/value byte pairs, in order; empty fields dropped."""
    fields = [raw]
    for sep in seps:
        sep = bytes([sep])
        fields = [part for field in fields for part in field.split(sep)]
    pairs = []
    for field in fields:
        if not field:
            continue
        name, _, value = field.partition(b"=")
        pairs.append((name, value))
    return pairs


def parse_query(raw, seps=b"&"):
    """name -> decoded bytes; the first occurrence of a name wins."""
    out = {}
    for name, value in split_pairs(raw, seps):
        key = percent_decode(name).decode("utf-8", "replace")
        out.setdefault(key, percent_decode(value))
    return out


def parse_form(raw):
    out = {}
    for name, value in split_pairs(raw):
        key = form_decode(name).decode("utf-8", "replace")
        out.setdefault(key, form_decode(value))
    return out


def text(raw):
    """Bytes from the wire as text; bytes that are not UTF-8 show as U+FFFD."""
    return raw.decode("utf-8", "replace")


def clock_ms():
    """Milliseconds of the clock that Wine's QueryPerformanceCounter reads, so
    that a client under Wine can compare its own times with the server's."""
    return time.clock_gettime(time.CLOCK_MONOTONIC_RAW) * 1000.0


def now_text(t=None):
    return time.strftime("%Y-%m-%d %H:%M:%S", time.localtime(t))


def date_of(time_text):
    return time_text[:10]


def in_range(time_text, start, end):
    """Date range test on "YYYY-MM-DD ..." texts; an empty bound is open."""
    day = date_of(time_text)
    if start and day < start[:10]:
        return False
    if end and day > end[:10]:
        return False
    return True
