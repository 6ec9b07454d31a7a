#!/usr/bin/python3
"""Local certificate query service for tests.

A small HTTPS server (Python standard library only, plus the `openssl` command line) that plays the
certificate query web service of the KIVO verifier and serves files for downloads. It listens on 127.0.0.1
only, on a free port, with its own throw-away test CA and TLS certificate that it makes at start-up, and it
stops by itself.

Usage:
    certservice.py --certs DIR [--files DIR] [--ready-file FILE] [--log FILE] [--mode MODE]
                   [--idle-timeout SECONDS] [--stall-seconds SECONDS] [--parent-pid PID]
                   [--workdir DIR] [--ignore-issuer] [--sent-log FILE] [--release-file FILE]

  --certs DIR          folder of certificates handed out, PEM or DER, any file names; re-read when it changes.
                       A certificate matches a query when the low 32 bits of its serial number (as a signed
                       number) equal the query's serial and its issuer CN equals the value of the query's
                       common-name component (the text after its last "CN=" or "cn=", up to a '/'; compared
                       without case and surrounding blanks).
  --files DIR          folder served by GET /files/<name> (downloads, the update package).
  --ready-file FILE    written (atomically) once the server is up, as key=value lines:
                           port=<port>
                           ca=<path of the test CA certificate, PEM>
                           url=https://127.0.0.1:<port>/KIVOService/QueryCertificate.service
                           base=https://127.0.0.1:<port>
                           pid=<process id>
  --log FILE           one line appended per request: METHOD<TAB>PATH<TAB>VERDICT<TAB>BODY, where VERDICT is
                       hmac-ok, hmac-bad or malformed for a query, file or missing for a download.
  --mode MODE          behaviour of every request (default ok); a request whose path starts with /MODE/
                       uses that mode instead, e.g. https://127.0.0.1:<port>/no-cert/KIVOService/
                       QueryCertificate.service or https://127.0.0.1:<port>/http404/files/KIVO.pkg.
  --idle-timeout S     stop after S seconds without a request in progress (default 120).
  --stall-seconds S    how long the stall mode holds a request (default 150, over the client's 100 s).
  --parent-pid PID     stop when this process ends (default: the parent process).
  --workdir DIR        where the CA and TLS files are made (default: a new temporary folder, removed at exit).
  --ignore-issuer      match certificates by serial number alone.
  --sent-log FILE      one line appended per answer once its bytes have been written to the client (for the
                       stall mode, once its first part has): METHOD<TAB>PATH<TAB>BYTES.
  --release-file FILE  the hold mode answers once this file exists.

The same line as the ready file's url, "READY port=<port> ca=<path>", is printed on standard output.

Modes:
  ok           authenticated answer with the certificate (status code 0), or when none matches an
               authenticated answer without one (status code 404, a reason)
  bad-hmac     as ok, with a key value that is not the HMAC of the answer
  lower-hmac   as ok, with the right HMAC in lower-case hex digits
  no-cert      authenticated answer without a certificate, even when one matches
  status-error authenticated answer with the certificate under status code 500
  trailing     as ok, with further elements after the certificate element
  open-cert    as ok, ending right after the certificate text, without the closing certificate tag and
               the rest of the answer
  chunks       as ok (or the file), sent in many small chunks
  http404      HTTP 404 with an HTML page
  empty        HTTP 200 with an empty body
  stall        reads the request, sends the headers and part of the body, then waits --stall-seconds
  hold         as ok, but sends nothing of the answer until the --release-file exists (at most
               --stall-seconds), then the whole answer at once

Protocol: the client posts
  <QueryCertificate><Key value='HMAC' time='T'/><CertificateKey issuer='CN=...' serial='N'/></QueryCertificate>
where HMAC is HMAC-SHA256 (upper-case hex) of <Key time='T'/><CertificateKey issuer='CN=...' serial='N'/>
under the fixed key. The answer is
  <QueryCertificateResponse><Key time="T" value="HMAC"/><Status code="0"/><Certificate>BODY</Certificate>
  </QueryCertificateResponse>
with HMAC over <Key time='T'/><Status code='0'/><Certificate>BODY</Certificate>, or without a certificate
  ...<Status code="404" reason="R"/>... with HMAC over <Key time='T'/><Status code='404' reason='R'/>.
BODY is the Base64 lines between the PEM marker lines. A request whose HMAC does not verify gets an
authenticated answer with status code 401 and no certificate.
"""

import argparse
import base64
import hashlib
import hmac
import http.server
import os
import re
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time

HMAC_KEY = b"Lamp904Harbor217Tide638Quill52Vx"
QUERY_PATH = "/KIVOService/QueryCertificate.service"
MODES = ("ok", "bad-hmac", "lower-hmac", "no-cert", "status-error", "trailing", "open-cert", "chunks",
         "http404", "empty", "stall", "hold")
REQUEST_RE = re.compile(r"^<QueryCertificate><Key value='([^']*)' time='([^']*)'/>"
                        r"(<CertificateKey issuer='(.*)' serial='(-?[0-9]+)'/>)</QueryCertificate>$", re.S)


def hmac_hex(text):
    return hmac.new(HMAC_KEY, text.encode("utf-8", "surrogateescape"), hashlib.sha256).hexdigest().upper()


def run_openssl(args, cwd=None):
    return subprocess.run(["openssl"] + args, cwd=cwd, check=True, capture_output=True,
                          encoding="utf-8", errors="replace").stdout


def make_tls_files(workdir):
    """A test CA and a server certificate signed by it (EC P-256, two days), for IP 127.0.0.1 and for the name
    service.loopback.kivo.test, which the transport tests resolve to 127.0.0.1 themselves."""
    ca_key, ca_pem = os.path.join(workdir, "ca.key"), os.path.join(workdir, "ca.pem")
    key, csr, pem = (os.path.join(workdir, n) for n in ("server.key", "server.csr", "server.pem"))
    ext = os.path.join(workdir, "server.ext")
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    run_openssl(["req", "-x509"] + ec + ["-keyout", ca_key, "-out", ca_pem, "-days", "2",
                                         "-subj", "/CN=KIVO Local Test Service CA",
                                         "-addext", "basicConstraints=critical,CA:TRUE",
                                         "-addext", "keyUsage=critical,keyCertSign,cRLSign"])
    run_openssl(["req"] + ec + ["-keyout", key, "-out", csr, "-subj", "/CN=127.0.0.1"])
    with open(ext, "w") as f:
        f.write("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                "extendedKeyUsage=serverAuth\nsubjectAltName=IP:127.0.0.1,DNS:service.loopback.kivo.test\n")
    run_openssl(["x509", "-req", "-in", csr, "-CA", ca_pem, "-CAkey", ca_key, "-set_serial",
                 str(int.from_bytes(os.urandom(8), "big")), "-days", "2", "-extfile", ext, "-out", pem])
    return ca_pem, pem, key


class CertificateFolder:
    """The certificates of a folder, indexed by serial number and issuer CN; re-read when files change."""

    def __init__(self, folder):
        self.folder = folder
        self.lock = threading.Lock()
        self.seen = {}  # path -> (mtime, size, entry or None)

    @staticmethod
    def read_entry(path):
        with open(path, "rb") as f:
            data = f.read()
        if b"-----BEGIN CERTIFICATE-----" in data:
            text = data.decode("ascii", "replace")
            inner = text.split("-----BEGIN CERTIFICATE-----", 1)[1].split("-----END CERTIFICATE-----", 1)[0]
            body = "\n".join(line.strip() for line in inner.strip().splitlines() if line.strip())
            form = "PEM"
        else:
            b64 = base64.b64encode(data).decode("ascii")
            body = "\n".join(b64[i:i + 64] for i in range(0, len(b64), 64))
            form = "DER"
        try:
            out = run_openssl(["x509", "-in", path, "-inform", form, "-noout", "-serial", "-issuer",
                               "-nameopt", "sep_multiline,utf8,sname"])
        except subprocess.CalledProcessError:
            return None
        serial, issuer_cn = None, ""
        for line in out.splitlines():
            if line.startswith("serial="):
                serial = int(line[len("serial="):].strip() or "0", 16)
            elif line.strip().startswith("CN="):
                issuer_cn = line.strip()[3:]
        if serial is None:
            return None
        low = serial & 0xFFFFFFFF
        return {"serial32": low - (1 << 32) if low >= 1 << 31 else low, "issuer_cn": issuer_cn, "body": body}

    def entries(self):
        with self.lock:
            current = {}
            for name in sorted(os.listdir(self.folder)):
                path = os.path.join(self.folder, name)
                if not os.path.isfile(path):
                    continue
                st = os.stat(path)
                old = self.seen.get(path)
                if old and old[0] == st.st_mtime_ns and old[1] == st.st_size:
                    current[path] = old
                else:
                    current[path] = (st.st_mtime_ns, st.st_size, self.read_entry(path))
            self.seen = current
            return [v[2] for v in current.values() if v[2]]

    def find(self, issuer_component, serial, ignore_issuer):
        # The component is "CN=name" (perhaps with leading blanks), or a whole one-line name without commas
        # such as "/C=TW/O=Org/CN=name": the value after the last "CN=" or "cn=" up to a '/' counts.
        found = re.findall(r"(?:CN|cn)=([^/]*)", issuer_component)
        wanted_cn = found[-1] if found else issuer_component
        for entry in self.entries():
            if entry["serial32"] != serial:
                continue
            if ignore_issuer or entry["issuer_cn"].strip().lower() == wanted_cn.strip().lower():
                return entry
        return None


def response_xml(stamp, signed, mode, rest):
    """The XML answer: the key element signing signed (spoiled as the mode asks), then rest."""
    key = hmac_hex(signed)
    if mode == "bad-hmac":
        key = ("0" if key[0] != "0" else "1") + key[1:]
    elif mode == "lower-hmac":
        key = key.lower()
    return ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><QueryCertificateResponse>"
            "<Key time=\"%s\" value=\"%s\"/>%s" % (stamp, key, rest))


def refused_answer(status, reason, mode="ok"):
    """An answer without a certificate, giving a status code and its reason."""
    stamp = time.strftime("%Y%m%d%H%M%S")
    signed = "<Key time='%s'/><Status code='%s' reason='%s'/>" % (stamp, status, reason)
    rest = "<Status code=\"%s\" reason=\"%s\"/></QueryCertificateResponse>" % (status, reason)
    return response_xml(stamp, signed, mode, rest)


def signed_answer(mode, body):
    """The answer to an authenticated query: with the certificate body, or (body None) without one."""
    if body is None:
        return refused_answer("404", "certificate not found", mode)
    stamp = time.strftime("%Y%m%d%H%M%S")
    status = "500" if mode == "status-error" else "0"
    signed = "<Key time='%s'/><Status code='%s'/><Certificate>%s</Certificate>" % (stamp, status, body)
    rest = "<Status code=\"%s\"/><Certificate>%s" % (status, body)
    if mode != "open-cert":  # open-cert ends here; the client still signs the rebuilt text with a closing tag
        extra = "<Extra note=\"after the certificate\"/>" if mode == "trailing" else ""
        rest += "</Certificate>" + extra + "</QueryCertificateResponse>"
    return response_xml(stamp, signed, mode, rest)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "KivoTestCertService/1.0"

    def log_message(self, fmt, *args):  # keep the test output quiet
        pass

    def setup(self):
        # The TLS handshake runs in the request's own thread, so a slow or failing client holds up no other.
        self.request.settimeout(30)
        self.request = self.server.tls.wrap_socket(self.request, server_side=True)
        self.request.settimeout(None)
        super().setup()

    def split_mode(self):
        path = self.path.split("?", 1)[0]
        parts = path.split("/", 2)
        if len(parts) == 3 and parts[1] in MODES:
            return parts[1], "/" + parts[2]
        return self.server.options.mode, path

    def record(self, verdict, body=""):
        log = self.server.options.log
        if log:
            line = "%s\t%s\t%s\t%s\n" % (self.command, self.path, verdict, body.replace("\n", "\\n"))
            with self.server.log_lock, open(log, "a", encoding="utf-8", errors="surrogateescape") as f:
                f.write(line)

    def record_sent(self, count):
        log = self.server.options.sent_log
        if log:
            with self.server.log_lock, open(log, "a", encoding="utf-8", errors="surrogateescape") as f:
                f.write("%s\t%s\t%d\n" % (self.command, self.path, count))

    def wait_while(self, holding):
        deadline = time.monotonic() + self.server.options.stall_seconds
        while holding() and time.monotonic() < deadline and not self.server.stopping.is_set():
            time.sleep(0.02)

    def send_body(self, mode, status, content_type, data):
        self.close_connection = True
        if mode == "hold":
            release = self.server.options.release_file
            self.wait_while(lambda: not (release and os.path.exists(release)))
        if mode == "http404":
            status, content_type = 404, "text/html"
            data = b"<html><body><h1>404 Not Found</h1></body></html>"
        elif mode == "empty":
            data = b""
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Connection", "close")
        if mode == "chunks":
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for i in range(0, len(data), 64):
                piece = data[i:i + 64]
                self.wfile.write(b"%X\r\n%s\r\n" % (len(piece), piece))
                self.wfile.flush()
                time.sleep(0.002)
            self.wfile.write(b"0\r\n\r\n")
            self.wfile.flush()
            self.record_sent(len(data))
            return
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if mode == "stall":
            self.wfile.write(data[:len(data) // 2])
            self.wfile.flush()
            self.record_sent(len(data) // 2)
            self.wait_while(lambda: True)
            return
        self.wfile.write(data)
        self.wfile.flush()
        self.record_sent(len(data))

    def handle_one_request(self):
        with self.server.activity_lock:
            self.server.active += 1
            self.server.last_activity = time.monotonic()
        try:
            super().handle_one_request()
        finally:
            with self.server.activity_lock:
                self.server.active -= 1
                self.server.last_activity = time.monotonic()

    def do_POST(self):
        mode, path = self.split_mode()
        length = int(self.headers.get("Content-Length") or 0)
        request = self.rfile.read(length).decode("utf-8", "surrogateescape") if length > 0 else ""
        if path != QUERY_PATH:
            self.record("missing", request)
            self.send_body("http404", 404, "text/html", b"")
            return
        match = REQUEST_RE.match(request)
        if not match:
            self.record("malformed", request)
            answer = refused_answer("400", "malformed request")
        elif not hmac.compare_digest(match.group(1), hmac_hex("<Key time='%s'/>%s" % (match.group(2),
                                                                                      match.group(3)))):
            self.record("hmac-bad", request)
            answer = refused_answer("401", "request not authenticated")
        else:
            self.record("hmac-ok", request)
            entry = self.server.certs.find(match.group(4), int(match.group(5)), self.server.options.ignore_issuer)
            body = entry["body"] if entry and mode != "no-cert" else None
            answer = signed_answer(mode, body)
        self.send_body(mode, 200, "text/xml; charset=utf-8", answer.encode("utf-8", "surrogateescape"))

    def do_GET(self):
        mode, path = self.split_mode()
        folder = self.server.options.files
        name = path[len("/files/"):] if path.startswith("/files/") else None
        target = None
        if folder and name:
            root = os.path.realpath(folder)
            candidate = os.path.realpath(os.path.join(root, name))
            if candidate.startswith(root + os.sep) and os.path.isfile(candidate):
                target = candidate
        if not target:
            self.record("missing")
            self.send_body("http404", 404, "text/html", b"")
            return
        self.record("file")
        with open(target, "rb") as f:
            data = f.read()
        self.send_body(mode, 200, "application/octet-stream", data)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):  # failed handshakes and dropped clients are expected
        pass


def parent_alive(pid, started_under):
    if pid <= 1:
        return True
    if pid == started_under and os.getppid() != pid:
        return False  # re-parented: the parent has ended, even if not yet reaped
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        pass
    return True


def watch(server, options):
    """Stops the server when it has been idle too long or its parent process has gone."""
    started_under = os.getppid()
    while not server.stopping.wait(0.05):
        with server.activity_lock:
            idle = server.active == 0 and time.monotonic() - server.last_activity > options.idle_timeout
        if idle or (options.parent_pid and not parent_alive(options.parent_pid, started_under)):
            server.stopping.set()
    server.shutdown()


def set_parent_death_signal():
    try:
        import ctypes
        libc = ctypes.CDLL(None, use_errno=True)
        libc.prctl(1, signal.SIGTERM, 0, 0, 0)  # PR_SET_PDEATHSIG
    except (OSError, AttributeError):
        pass


def write_ready_file(path, values):
    temp = path + ".tmp%d" % os.getpid()
    with open(temp, "w") as f:
        for key, value in values:
            f.write("%s=%s\n" % (key, value))
    os.replace(temp, path)


def main():
    parser = argparse.ArgumentParser(description="Local certificate query service for tests.")
    parser.add_argument("--certs", required=True)
    parser.add_argument("--files")
    parser.add_argument("--ready-file")
    parser.add_argument("--log")
    parser.add_argument("--mode", default="ok", choices=MODES)
    parser.add_argument("--idle-timeout", type=float, default=120.0)
    parser.add_argument("--stall-seconds", type=float, default=150.0)
    parser.add_argument("--parent-pid", type=int, default=os.getppid())
    parser.add_argument("--workdir")
    parser.add_argument("--ignore-issuer", action="store_true")
    parser.add_argument("--sent-log")
    parser.add_argument("--release-file")
    options = parser.parse_args()

    set_parent_death_signal()
    own_workdir = options.workdir is None
    workdir = tempfile.mkdtemp(prefix="kivo-certservice-") if own_workdir else options.workdir
    try:
        ca_pem, cert_pem, key_pem = make_tls_files(workdir)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert_pem, key_pem)

        server = Server(("127.0.0.1", 0), Handler)
        server.tls = context
        server.options = options
        server.certs = CertificateFolder(options.certs)
        server.log_lock = threading.Lock()
        server.activity_lock = threading.Lock()
        server.active = 0
        server.last_activity = time.monotonic()
        server.stopping = threading.Event()
        signal.signal(signal.SIGTERM, lambda *_: server.stopping.set())
        signal.signal(signal.SIGINT, lambda *_: server.stopping.set())

        port = server.server_address[1]
        base = "https://127.0.0.1:%d" % port
        if options.ready_file:
            write_ready_file(options.ready_file, [("port", port), ("ca", ca_pem), ("url", base + QUERY_PATH),
                                                  ("base", base), ("pid", os.getpid())])
        print("READY port=%d ca=%s" % (port, ca_pem), flush=True)

        threading.Thread(target=watch, args=(server, options), daemon=True).start()
        server.serve_forever(poll_interval=0.1)
        server.server_close()
    finally:
        if own_workdir:
            shutil.rmtree(workdir, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
