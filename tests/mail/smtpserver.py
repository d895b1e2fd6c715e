"""An SMTP server on loopback for the mail tests (Debian's python3-aiosmtpd).

Prints "READY <port>" once it listens and one line "MESSAGE <json>" per
message it accepted, the message decoded by Python's own e-mail parser.

  --tls DIR          implicit TLS from the first byte; a self-signed
                     certificate is made in DIR with openssl
  --tls-version V    1.2, 1.1 or any (the default)
  --user U --password P   require AUTH with these credentials
  --mechanisms M,...      offer only these methods (PLAIN, LOGIN, CRAM-MD5)
  --drop-in-data     hang up after the first line of the message
  --refuse-mail-from REPLY   answer MAIL FROM with REPLY ("421 ...") and hang up
  --silent           accept connections and never say anything
  --refuse-rcpt ADDRESS   answer RCPT TO for ADDRESS with 550

Attachments are read with the current e-mail policy (RFC 2231 and RFC 2047
names decoded) and reported with their decoded bytes.
"""
import argparse
import asyncio
import base64
import hmac
import json
import logging
import os
import ssl
import subprocess
import sys
from email import message_from_bytes, policy
from email.header import decode_header, make_header
from email.utils import getaddresses, parsedate_to_datetime

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def emit(kind, payload):
    sys.stdout.write(kind + " " + json.dumps(payload, ensure_ascii=True) + "\n")
    sys.stdout.flush()


class Handler:
    def __init__(self, user, password, mechanisms, refuse_rcpt=None):
        self.user = user
        self.password = password
        self.mechanisms = mechanisms
        self.refuse_rcpt = refuse_rcpt

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if self.refuse_rcpt and address.lower() == self.refuse_rcpt.lower():
            return "550 5.1.1 <%s>: Recipient address rejected: User unknown" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def auth_CRAM__MD5(self, server, args):
        challenge = b"<1896.697170952@orvento.test>"
        answer = await server.challenge_auth(challenge)
        if not isinstance(answer, bytes):
            return AuthResult(success=False, handled=False)
        login, _, digest = answer.partition(b" ")
        expected = hmac.new(self.password.encode("utf-8"), challenge, "md5").hexdigest().encode()
        ok = login == self.user.encode("utf-8") and hmac.compare_digest(digest, expected)
        emit("AUTH", {"mechanism": "CRAM-MD5", "login": login.decode("utf-8", "replace"), "ok": ok})
        return AuthResult(success=ok, handled=False, auth_data=LoginPassword(login, b""))

    def authenticate(self, server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and auth_data.login == self.user.encode("utf-8")
              and auth_data.password == self.password.encode("utf-8"))
        emit("AUTH", {"mechanism": mechanism,
                      "login": auth_data.login.decode("utf-8", "replace") if ok or auth_data else "",
                      "ok": ok})
        return AuthResult(success=ok, auth_data=auth_data)

    async def handle_DATA(self, server, session, envelope):
        raw = envelope.original_content
        msg = message_from_bytes(raw, policy=policy.compat32)
        headers = [[k, v] for k, v in msg.items()]
        subject = str(make_header(decode_header(msg.get("Subject", ""))))
        text_part = msg
        if msg.is_multipart():
            text_part = next((p for p in msg.walk()
                              if p.get_content_maintype() == "text" and p.get_filename() is None), None)
        part = (text_part.get_payload(decode=True) if text_part is not None else b"") or b""
        current = message_from_bytes(raw, policy=policy.default)
        attachments = [{"filename": a.get_filename(),
                        "name": a["Content-Type"].params.get("name"),
                        "content_type": a.get_content_type(),
                        "data": base64.b64encode(a.get_payload(decode=True)).decode("ascii")}
                       for a in current.iter_attachments()] if current.is_multipart() else []
        try:
            date = parsedate_to_datetime(msg.get("Date", "")).isoformat()
        except (TypeError, ValueError) as error:
            date = "unparsable: " + str(error)
        to = [[str(make_header(decode_header(name))), address]
              for name, address in getaddresses(msg.get_all("To", []))]
        ssl_object = server.transport.get_extra_info("ssl_object")
        emit("MESSAGE", {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "helo": session.host_name,
            "login": (session.auth_data.login.decode("utf-8", "replace")
                      if isinstance(session.auth_data, LoginPassword) else None),
            "tls": ssl_object.version() if ssl_object else None,
            "headers": headers,
            "subject": subject,
            "date": date,
            "to": to,
            "body": part.decode((text_part.get_content_charset() if text_part is not None else None) or "ascii"),
            "attachments": attachments,
            "content_type": msg.get("Content-Type", ""),
            "raw": base64.b64encode(raw).decode("ascii"),
        })
        return "250 OK"


class DroppingSMTP(SMTP):
    async def smtp_DATA(self, arg):
        await self.push("354 End data with <CR><LF>.<CR><LF>")
        await self._reader.readuntil(b"\r\n")
        emit("DROPPED", {})
        self.transport.abort()


def refusing(reply):
    class RefusingSMTP(SMTP):
        async def smtp_MAIL(self, arg):
            await self.push(reply)
            emit("REFUSED", {"reply": reply})
            self.transport.close()
    return RefusingSMTP


class Silent(asyncio.Protocol):
    def connection_made(self, transport):
        self.transport = transport


def make_tls(folder, version):
    key = os.path.join(folder, "key.pem")
    cert = os.path.join(folder, "cert.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-days", "2", "-subj", "/CN=localhost", "-keyout", key, "-out", cert],
                   check=True, capture_output=True)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    if version == "1.2":
        context.minimum_version = context.maximum_version = ssl.TLSVersion.TLSv1_2
    elif version == "1.1":
        context.set_ciphers("DEFAULT:@SECLEVEL=0")
        context.minimum_version = context.maximum_version = ssl.TLSVersion.TLSv1_1
    return context


async def main():
    logging.disable(logging.CRITICAL)
    parser = argparse.ArgumentParser()
    parser.add_argument("--tls")
    parser.add_argument("--tls-version", default="any")
    parser.add_argument("--user")
    parser.add_argument("--password", default="")
    parser.add_argument("--mechanisms")
    parser.add_argument("--drop-in-data", action="store_true")
    parser.add_argument("--refuse-mail-from")
    parser.add_argument("--silent", action="store_true")
    parser.add_argument("--refuse-rcpt")
    args = parser.parse_args()

    context = make_tls(args.tls, args.tls_version) if args.tls else None
    loop = asyncio.get_running_loop()
    if args.silent:
        factory = Silent
    else:
        handler = Handler(args.user or "", args.password, args.mechanisms, args.refuse_rcpt)
        options = {"hostname": "orvento.test", "auth_require_tls": False}
        if args.user:
            options["authenticator"] = handler.authenticate
            options["auth_required"] = True
            if args.mechanisms:
                wanted = set(args.mechanisms.split(","))
                options["auth_exclude_mechanism"] = [m for m in ("PLAIN", "LOGIN", "CRAM-MD5") if m not in wanted]
        else:
            options["auth_exclude_mechanism"] = ["PLAIN", "LOGIN", "CRAM-MD5"]
        cls = DroppingSMTP if args.drop_in_data else SMTP
        if args.refuse_mail_from:
            cls = refusing(args.refuse_mail_from)
        factory = lambda: cls(handler, **options)
    server = await loop.create_server(factory, "127.0.0.1", 0, ssl=context)
    print("READY", server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        pass
