#!/usr/bin/python3
"""A mail server for the tests, on 127.0.0.1 only.

smtpserver.py FOLDER MODE [USER PASSWORD]
  MODE: plain (no TLS offered), starttls (STARTTLS offered), tls (TLS from
  the start). FOLDER must hold cert.pem and key.pem for the TLS modes.
Every message received is written to FOLDER/mail-N.eml with the envelope in
FOLDER/mail-N.env ("from" line, then one "rcpt" line per recipient). The
port is printed on the first line of standard output once the server
listens. A login is required when USER is given.
"""
import os
import ssl
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword, SMTP

folder, mode = sys.argv[1], sys.argv[2]
user = sys.argv[3].encode() if len(sys.argv) > 4 else None
password = sys.argv[4].encode() if len(sys.argv) > 4 else None
count = 0


class Handler:
    async def handle_DATA(self, server, session, envelope):
        global count
        count += 1
        base = os.path.join(folder, "mail-%d" % count)
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content)
        with open(base + ".env", "w") as f:
            f.write("from " + envelope.mail_from + "\n")
            for r in envelope.rcpt_tos:
                f.write("rcpt " + r + "\n")
        return "250 Message accepted for delivery"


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
