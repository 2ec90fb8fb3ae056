#!/usr/bin/python3
"""The Windows build on the wire: vornix-host.exe with Vornix.dll under Wine
and the Linux build's vornix-host with libvornix.so, side by side, get the
same requests from this (Linux) side, and every reply must be the same,
byte for byte: HTTP header, envelope, faults, wide text above U+FFFF.

Usage: compare_wire_bytes.py --launcher WINE_RUN --windows-host EXE
           --windows-library DLL --linux-host PROGRAM --linux-library SO
"""

import argparse
import os
import socket
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "interop"))
from vornix_hosting import RunningHost  # noqa: E402

# How long one exchange may take, Wine included.
EXCHANGE_TIMEOUT_SECONDS = 20

ENVELOPE_11 = ('<?xml version="1.0" encoding="UTF-8"?>'
               '<SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/" '
               'xmlns:SOAP-ENC="http://schemas.xmlsoap.org/soap/encoding/" '
               'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" '
               'xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:ns="urn:telecomm">'
               '<SOAP-ENV:Body SOAP-ENV:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/">'
               '%s</SOAP-ENV:Body></SOAP-ENV:Envelope>')
ENVELOPE_12 = ('<?xml version="1.0" encoding="UTF-8"?>'
               '<env:Envelope xmlns:env="http://www.w3.org/2003/05/soap-envelope" '
               'xmlns:ns="urn:telecomm"><env:Body>%s</env:Body></env:Envelope>')


def post(envelope, content_type="text/xml; charset=utf-8", method="POST"):
    body = envelope.encode("utf-8")
    return (("%s / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: %s\r\n"
             "Content-Length: %d\r\nConnection: close\r\n\r\n") %
            (method, content_type, len(body))).encode("ascii") + body


def add(message_id, priority, text, link):
    return ("<ns:AddMessageKOVA><pMsg><nId>%d</nId><ePriority>%s</ePriority>"
            "<pwcMsg>%s</pwcMsg><pcLink>%s</pcLink></pMsg></ns:AddMessageKOVA>" %
            (message_id, priority, text, link))


# One request per connection, answered and closed by the server.
EXCHANGES = [
    ("hello 1.1", post(ENVELOPE_11 % "<ns:HelloWorld/>")),
    ("hello 1.2", post(ENVELOPE_12 % "<ns:HelloWorld/>",
                       "application/soap+xml; charset=utf-8")),
    ("add, text beyond U+FFFF as UTF-8 and as references",
     post(ENVELOPE_11 % add(17, "ns:eHigh", "caf\u00e9 \u20ac \U0001F600 &#128512; &#x1F4A9;",
                            "page?a=1&amp;b=2"))),
    ("add 1.2, lone surrogate reference", post(
        ENVELOPE_12 % add(18, "3", "a&#xD800;b", ""), "application/soap+xml; charset=utf-8")),
    ("remove", post(ENVELOPE_11 % "<ns:RemoveMessageKOVA><nMsgId>17</nMsgId>"
                                  "</ns:RemoveMessageKOVA>")),
    ("remove all", post(ENVELOPE_11 % "<ns:RemoveAllMessagesKOVA/>")),
    ("bad priority fault", post(ENVELOPE_11 % add(1, "ns:EHIGH", "x", "y"))),
    ("unknown operation fault", post(ENVELOPE_11 % "<ns:Nothing/>")),
    ("not XML", post("this is no envelope")),
    ("GET", b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"),
    ("bare envelope", (ENVELOPE_11 % "<ns:HelloWorld/>").encode("utf-8")),
]


def exchange(port, request):
    """Sends request on a new connection and reads until the server closes."""
    with socket.create_connection(("127.0.0.1", port), timeout=EXCHANGE_TIMEOUT_SECONDS) as peer:
        peer.sendall(request)
        if not request.startswith((b"POST", b"GET")):
            peer.shutdown(socket.SHUT_WR)  # a bare envelope ends with the stream
        reply = b""
        deadline = time.monotonic() + EXCHANGE_TIMEOUT_SECONDS
        while time.monotonic() < deadline:
            chunk = peer.recv(65536)
            if not chunk:
                break
            reply += chunk
        return reply


def without_time(line):
    return line.split(" ", 1)[1]


class SameBytesAsLinux(unittest.TestCase):
    def test_every_reply_is_the_same(self):
        with RunningHost([OPTIONS.launcher, OPTIONS.windows_host],
                         OPTIONS.windows_library) as windows, \
                RunningHost(OPTIONS.linux_host, OPTIONS.linux_library) as linux:
            windows.wait_until_serving()
            linux.wait_until_serving()
            for name, request in EXCHANGES:
                with self.subTest(name):
                    from_linux = exchange(linux.port, request)
                    from_windows = exchange(windows.port, request)
                    self.assertTrue(from_linux, "no reply from the Linux build")
                    self.assertEqual(from_windows, from_linux)
            # What the two hosts were handed: the same texts, a character
            # above U+FFFF included (the lines start with a time stamp).
            for _ in range(2):
                self.assertEqual(without_time(windows.operation_line("add")),
                                 without_time(linux.operation_line("add")))
            self.assertEqual(windows.stop(), 0, "\n".join(windows.output))
            self.assertEqual(linux.stop(), 0, "\n".join(linux.output))


def parse_arguments():
    parser = argparse.ArgumentParser(add_help=False)
    for name in ("--launcher", "--windows-host", "--windows-library", "--linux-host",
                 "--linux-library"):
        parser.add_argument(name, required=True)
    options, rest = parser.parse_known_args()
    sys.argv[1:] = rest
    # The hosts run in directories of their own.
    for name in ("launcher", "windows_host", "windows_library", "linux_host", "linux_library"):
        setattr(options, name, os.path.abspath(getattr(options, name)))
    return options


if __name__ == "__main__":
    OPTIONS = parse_arguments()
    unittest.main(verbosity=2)
