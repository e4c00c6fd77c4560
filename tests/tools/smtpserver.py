#!/usr/bin/python3
"""A mail server for the tests, on 127.0.0.1 only.

smtpserver.py FOLDER MODE [USER PASSWORD]
  MODE: plain (no TLS offered), starttls (STARTTLS offered), tls (TLS from
  the start). FOLDER must hold cert.pem and key.pem for the TLS modes.
  Two plain modes of a small server of its own stand for bad lines and bad
  servers: slow (reads the message at about 640 KB a second through a small
  receive buffer) and silent (keeps the message, then never answers the
  final "."; it waits at most 30 s).
Every message received is written to FOLDER/mail-N.eml with the envelope in
FOLDER/mail-N.env ("from" line, then one "rcpt" line per recipient). The
port is printed on the first line of standard output once the server
listens. A login is required when USER is given.
"""
import os
import socket
import ssl
import sys
import threading
import time

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword, SMTP

folder, mode = sys.argv[1], sys.argv[2]
user = sys.argv[3].encode() if len(sys.argv) > 4 else None
password = sys.argv[4].encode() if len(sys.argv) > 4 else None
count = 0


class Handler:
    async def handle_DATA(self, server, session, envelope):
        keep(envelope.mail_from, envelope.rcpt_tos, envelope.original_content)
        return "250 Message accepted for delivery"


def keep(mail_from, rcpt_tos, content):
    global count
    count += 1
    base = os.path.join(folder, "mail-%d" % count)
    with open(base + ".eml", "wb") as f:
        f.write(content)
    with open(base + ".env", "w") as f:
        f.write("from " + mail_from + "\n")
        for r in rcpt_tos:
            f.write("rcpt " + r + "\n")


def converse(conn):
    """One SMTP session of the slow or silent server."""
    conn.settimeout(60)
    buf = b""
    mail_from, rcpts = "", []

    def reply(text):
        conn.sendall(text.encode() + b"\r\n")

    def more(slow):
        nonlocal buf
        chunk = conn.recv(16384)
        if not chunk:
            raise EOFError
        buf += chunk
        if slow:
            time.sleep(0.025)

    def address(command):
        return command[command.find("<") + 1:command.find(">")]

    try:
        reply("220 localhost test server")
        while True:
            while b"\r\n" not in buf:
                more(False)
            line, buf = buf.split(b"\r\n", 1)
            command = line.decode(errors="replace")
            verb = command.split(" ")[0].upper()
            if verb in ("EHLO", "HELO"):
                reply("250 localhost")
            elif verb == "MAIL":
                mail_from, rcpts = address(command), []
                reply("250 OK")
            elif verb == "RCPT":
                rcpts.append(address(command))
                reply("250 OK")
            elif verb == "DATA":
                reply("354 End data with <CR><LF>.<CR><LF>")
                buf = b"\r\n" + buf
                while b"\r\n.\r\n" not in buf:
                    more(mode == "slow")
                content, buf = buf.split(b"\r\n.\r\n", 1)
                content = content.replace(b"\r\n..", b"\r\n.")[2:]
                keep(mail_from, rcpts, content + b"\r\n")
                if mode == "silent":
                    time.sleep(30)
                    return
                reply("250 Message accepted for delivery")
            elif verb in ("NOOP", "RSET"):
                reply("250 OK")
            elif verb == "QUIT":
                reply("221 Bye")
                return
            else:
                reply("502 Command not implemented")
    except (EOFError, OSError):
        pass
    finally:
        conn.close()


def run_own_server():
    listener = socket.socket()
    # A small receive buffer, so the slow reading is felt by the sender.
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 32768)
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)

    def accept():
        while True:
            conn, _ = listener.accept()
            threading.Thread(target=converse, args=(conn,), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    print(listener.getsockname()[1], flush=True)
    sys.stdin.read()  # the test closes standard input to stop the server
    sys.exit(0)


if mode in ("slow", "silent"):
    run_own_server()


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = isinstance(auth_data, LoginPassword) and auth_data.login == user and auth_data.password == password
    return AuthResult(success=ok, handled=False)


context = None
if mode in ("starttls", "tls"):
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem"))


class TestController(Controller):
    def factory(self):
        return SMTP(self.handler, hostname="localhost",
                    tls_context=context if mode == "starttls" else None,
                    require_starttls=False,
                    authenticator=authenticator if user else None,
                    auth_required=bool(user),
                    auth_require_tls=False)


# A free port chosen by the system (the controller needs a number).
import socket
probe = socket.socket()
probe.bind(("127.0.0.1", 0))
port = probe.getsockname()[1]
probe.close()
controller = TestController(Handler(), hostname="127.0.0.1", port=port,
                            ssl_context=context if mode == "tls" else None)
controller.start()
print(port, flush=True)
try:
    sys.stdin.read()  # the test closes standard input to stop the server
finally:
    controller.stop()
