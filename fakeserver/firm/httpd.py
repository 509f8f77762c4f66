"""A small HTTP/1.1 server that keeps every byte of the request.

The standard library's request parser decodes the request line as Latin-1 and
splits it at Unicode white space, which breaks on the raw UTF-8 and GBK bytes
the client sends (0x85 and 0xA0 occur in both); so requests are parsed here.
"""
import socket
import socketserver
import threading

MAX_HEAD = 256 * 1024

REASONS = {
    100: "Continue", 200: "OK", 302: "Found", 400: "Bad Request", 403: "Forbidden",
    404: "Not Found", 500: "Internal Server Error", 502: "Bad Gateway",
    503: "Service Unavailable",
}


class Request:
    def __init__(self, server_key, port):
        self.server = server_key
        self.port = port
        self.request_line = b""
        self.http_method = ""
        self.target = b""
        self.path = b""          # before any ";" path parameter and "?"
        self.path_params = b""   # what followed ";" in the path, without it
        self.query = b""
        self.headers = []        # [(name, value)] as Latin-1 texts
        self.body = b""

    def header(self, name):
        name = name.lower()
        for key, value in self.headers:
            if key.lower() == name:
                return value
        return None

    def cookies(self):
        out = {}
        for key, value in self.headers:
            if key.lower() != "cookie":
                continue
            for part in value.split(";"):
                k, _, v = part.strip().partition("=")
                if k:
                    out.setdefault(k, v)
        return out


class Response:
    def __init__(self, status=200, body=b"", content_type="text/plain; charset=UTF-8",
                 headers=None):
        self.status = status
        self.body = body if isinstance(body, bytes) else body.encode("utf-8")
        self.content_type = content_type
        self.headers = list(headers or [])
        self.close_only = False  # drop the connection without an answer
        self.on_send = None  # called as the answer starts to go out


class BadRequest(Exception):
    pass


def _read_head(sock, pending):
    while b"\r\n\r\n" not in pending:
        if len(pending) > MAX_HEAD:
            raise BadRequest("head too long")
        chunk = sock.recv(65536)
        if not chunk:
            return None, pending
        pending += chunk
    head, _, rest = pending.partition(b"\r\n\r\n")
    return head, rest


def _read_exact(sock, pending, n):
    while len(pending) < n:
        chunk = sock.recv(max(65536, n - len(pending)))
        if not chunk:
            raise BadRequest("body cut short")
        pending += chunk
    return pending[:n], pending[n:]


def _read_line(sock, pending):
    while b"\r\n" not in pending:
        chunk = sock.recv(65536)
        if not chunk:
            raise BadRequest("chunk cut short")
        pending += chunk
    line, _, rest = pending.partition(b"\r\n")
    return line, rest


def _read_chunked(sock, pending):
    body = b""
    while True:
        line, pending = _read_line(sock, pending)
        size = int(line.split(b";")[0].strip() or b"0", 16)
        if size == 0:
            while True:  # trailers up to the empty line
                line, pending = _read_line(sock, pending)
                if not line:
                    return body, pending
        data, pending = _read_exact(sock, pending, size + 2)
        body += data[:size]


def parse_head(head, req):
    lines = head.split(b"\r\n")
    req.request_line = lines[0]
    parts = lines[0].split(b" ")
    if len(parts) < 3:
        raise BadRequest("bad request line")
    # Only ASCII blanks separate the parts; the target may hold any other byte.
    req.http_method = parts[0].decode("latin-1")
    req.target = b" ".join(parts[1:-1])
    target = req.target
    if target.startswith(b"http://"):  # absolute form, as through a proxy
        slash = target.find(b"/", 7)
        target = target[slash:] if slash >= 0 else b"/"
    path, _, req.query = target.partition(b"?")
    req.path, _, req.path_params = path.partition(b";")
    for line in lines[1:]:
        if not line:
            continue
        name, _, value = line.partition(b":")
        req.headers.append((name.strip().decode("latin-1"), value.strip().decode("latin-1")))


class _Handler(socketserver.BaseRequestHandler):
    def handle(self):
        srv = self.server
        sock = self.request
        sock.settimeout(srv.read_timeout)
        req = Request(srv.key, srv.server_address[1])
        try:
            head, pending = _read_head(sock, b"")
            if head is None:
                return
            parse_head(head, req)
            expect = (req.header("Expect") or "").lower()
            if expect == "100-continue":
                sock.sendall(b"HTTP/1.1 100 Continue\r\n\r\n")
            if (req.header("Transfer-Encoding") or "").lower() == "chunked":
                req.body, pending = _read_chunked(sock, pending)
            else:
                length = int(req.header("Content-Length") or "0")
                req.body, pending = _read_exact(sock, pending, length)
        except (BadRequest, ValueError) as exc:
            self._send(Response(400, str(exc)))
            return
        except OSError:
            return
        try:
            resp = srv.app(req)
        except Exception as exc:  # a fault in a handler answers 500, the server goes on
            resp = Response(500, "fakeserver fault: %r" % (exc,))
        if resp is None or resp.close_only:
            try:
                sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            return
        self._send(resp)

    def _send(self, resp):
        lines = ["HTTP/1.1 %d %s" % (resp.status, REASONS.get(resp.status, "Status"))]
        if resp.content_type:
            lines.append("Content-Type: " + resp.content_type)
        lines.append("Content-Length: %d" % len(resp.body))
        lines.append("Connection: close")
        for name, value in resp.headers:
            lines.append("%s: %s" % (name, value))
        head = ("\r\n".join(lines) + "\r\n\r\n").encode("utf-8")
        if resp.on_send:
            resp.on_send()
        try:
            self.request.sendall(head + resp.body)
        except OSError:
            pass


class HttpServer(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = False
    request_queue_size = 64

    def __init__(self, key, app, read_timeout=30):
        self.key = key
        self.app = app
        self.read_timeout = read_timeout
        super().__init__(("127.0.0.1", 0), _Handler)
        self.thread = None

    @property
    def port(self):
        return self.server_address[1]

    def start(self):
        self.thread = threading.Thread(target=self.serve_forever, kwargs={"poll_interval": 0.1},
                                       name="http-" + self.key, daemon=True)
        self.thread.start()

    def stop(self):
        self.shutdown()
        self.server_close()
