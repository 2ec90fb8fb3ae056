#!/usr/bin/env python3
"""Measures what slow peers do to a full worker table.

Starts vornix-host on a private copy of the library with MAX_CONNEXION
peers' worth of workers, opens that many connections that each drip a
request one byte per second, and meanwhile calls the liveness operation
from a well-behaved client every 100 ms on a fresh connection.  Reports how
long the well-behaved client was refused, when the slow peers were cut off
and what they received.  All traffic stays on 127.0.0.1; the run is bounded
by --seconds.

  bench/slow_peers.py --host build/tools/vornix-host/vornix-host \\
                      --library build/libvornix.so.1
"""

import argparse
import os
import socket
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "interop"))
import vornix_hosting  # noqa: E402

HELLO = (b'<SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/"'
         b' xmlns:ns="urn:telecomm"><SOAP-ENV:Body><ns:HelloWorld/></SOAP-ENV:Body>'
         b'</SOAP-ENV:Envelope>')


def post(body, extra=b""):
    return (b"POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\n"
            b"Content-Length: %d\r\n" % len(body) + extra + b"\r\n" + body)


def well_behaved_call(port):
    """True when one liveness call on a fresh connection is answered."""
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=2) as s:
            s.sendall(post(HELLO, b"Connection: close\r\n"))
            reply = b""
            while True:
                piece = s.recv(4096)
                if not piece:
                    break
                reply += piece
            return reply.startswith(b"HTTP/1.1 200")
    except OSError:
        return False


def slow_peer(port, interval, until, record):
    """Drips a request one byte per interval until cut off or until."""
    request = post(HELLO)
    started = time.monotonic()
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=2) as s:
            s.settimeout(0)
            for i, byte in enumerate(request):
                if time.monotonic() >= until:
                    break
                try:
                    s.send(bytes([byte]))
                except OSError:
                    break
                deadline = time.monotonic() + interval
                received = b""
                while time.monotonic() < deadline:
                    try:
                        piece = s.recv(4096)
                    except BlockingIOError:
                        time.sleep(0.05)
                        continue
                    except OSError:
                        piece = b""
                    if not piece:
                        record.append((time.monotonic() - started, i + 1, received))
                        return
                    received += piece
    except OSError:
        pass
    record.append((None, None, b""))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--host", required=True, help="the vornix-host program")
    parser.add_argument("--library", required=True, help="the library to serve")
    parser.add_argument("--peers", type=int, default=10, help="slow peers = MAX_CONNEXION")
    parser.add_argument("--interval", type=float, default=1.0, help="seconds between bytes")
    parser.add_argument("--seconds", type=float, default=120, help="bound on the run")
    args = parser.parse_args()
    # The host runs in a directory of its own.
    args.host = os.path.abspath(args.host)
    args.library = os.path.abspath(args.library)

    vornix_hosting.settings_text = lambda port: (
        "[SOAP]\nPORT=%d\nMAX_CONNEXION=%d\nBACK_LOG=100\nTIMEOUT=1\n"
        "[DEBUG]\nDEBUG_MODE=NO_DEBUG\n" % (port, args.peers))
    with vornix_hosting.RunningHost(args.host, args.library) as host:
        port = host.port
        host.wait_until_serving()
        assert well_behaved_call(port), "the server does not answer before the test"
        until = time.monotonic() + args.seconds
        records = []
        start = time.monotonic()
        peers = [threading.Thread(target=slow_peer, args=(port, args.interval, until, records))
                 for _ in range(args.peers)]
        for peer in peers:
            peer.start()
        time.sleep(0.5)
        refused_since = None
        refused_for = None
        while time.monotonic() < until:
            served = well_behaved_call(port)
            now = time.monotonic() - start
            if not served and refused_since is None:
                refused_since = now
            if served and refused_since is not None:
                refused_for = now - refused_since
                break
            time.sleep(0.1)
        for peer in peers:
            peer.join()
    cut = sorted(r[0] for r in records if r[0] is not None)
    print("peers: %d dripping one byte every %.1f s; MAX_CONNEXION=%d"
          % (args.peers, args.interval, args.peers))
    if refused_since is None:
        print("well-behaved client: never refused")
    elif refused_for is None:
        print("well-behaved client: refused from %.1f s to the end of the run (%.0f s)"
              % (refused_since, args.seconds))
    else:
        print("well-behaved client: refused from %.1f s for %.1f s" % (refused_since, refused_for))
    if cut:
        print("slow peers cut after %.1f s to %.1f s, having sent %s bytes"
              % (cut[0], cut[-1], sorted({r[1] for r in records if r[1] is not None})))
        first_reply = next((r[2] for r in records if r[2]), b"")
        print("what a cut peer received: %r" % first_reply.split(b"\r\n")[0])
    else:
        print("slow peers: not cut within the run")


if __name__ == "__main__":
    main()
