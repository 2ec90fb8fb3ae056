#!/usr/bin/python3
"""vornix-call against vornix-host: every command, the command line's
refusals, a SOAP fault, an HTTP error and a port where nothing listens;
and vornix-host's own start-up and exit statuses."""

import http.server
import re
import signal
import socket
import subprocess
import threading
import unittest
import urllib.request

import interop_scenario
from vornix_hosting import RunningHost, free_port

CALL_TIMEOUT_SECONDS = 30

# vornix-call's exit statuses.
ANSWERED, FAULT, NO_ANSWER, USAGE = 0, 1, 2, 64

FAULT_STRING = "Validation constraint violation: data type mismatch  in element <ePriority>"
SOAP11_FAULT = (
    '<?xml version="1.0" encoding="UTF-8"?>'
    '<SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/">'
    '<SOAP-ENV:Body><SOAP-ENV:Fault><faultcode>SOAP-ENV:Client</faultcode>'
    '<faultstring>Validation constraint violation: data type mismatch  in element '
    '&lt;ePriority&gt;</faultstring></SOAP-ENV:Fault></SOAP-ENV:Body>'
    '</SOAP-ENV:Envelope>').encode()


ADD_WITHOUT_MESSAGE = (
    '<SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/" '
    'xmlns:ns="urn:telecomm"><SOAP-ENV:Body><ns:AddMessageKOVA/></SOAP-ENV:Body>'
    '</SOAP-ENV:Envelope>').encode()


def post_envelope(endpoint, envelope):
    """POSTs a SOAP 1.1 envelope; returns the reply's nReturnCode."""
    request = urllib.request.Request(endpoint, data=envelope,
                                     headers={"Content-Type": "text/xml; charset=utf-8"})
    with urllib.request.urlopen(request, timeout=CALL_TIMEOUT_SECONDS) as reply:
        body = reply.read().decode()
    return int(re.search(r"<nReturnCode>(-?\d+)</nReturnCode>", body).group(1))


def call(*arguments):
    """Runs vornix-call; returns (exit status, stdout, stderr)."""
    done = subprocess.run([OPTIONS.call, *arguments], capture_output=True,
                          timeout=CALL_TIMEOUT_SECONDS, stdin=subprocess.DEVNULL)
    return done.returncode, done.stdout.decode(), done.stderr.decode()


class CannedServer:
    """An HTTP server on 127.0.0.1 that answers every POST with one fixed
    response, for the replies vornix-host never gives."""

    def __init__(self, status, body):
        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                self.rfile.read(int(self.headers.get("Content-Length", "0")))
                self.send_response(status)
                self.send_header("Content-Type", "text/xml; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Connection", "close")
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
        self.endpoint = "http://127.0.0.1:%d/" % self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.server.shutdown()
        self.server.server_close()
        return False


class AgainstHost(unittest.TestCase):
    """Every command against one host."""

    def test_every_command(self):
        with RunningHost(OPTIONS.host, OPTIONS.library) as host:
            host.wait_until_serving()
            endpoint = ["--endpoint", host.endpoint]

            self.assertEqual(call(*endpoint, "hello"), (ANSWERED, "0\n", ""))
            host.operation_line("hello")

            status, out, err = call(*endpoint, "add", "--id", "5", "--priority", "eBarometer",
                                    "--text", "é et € \"quoted\"", "--link", "a&b<c>é")
            self.assertEqual((status, out, err), (ANSWERED, "0\n", ""))
            self.assertIn('nId=5 priority=eBarometer text="é et € \\"quoted\\"" link="a&b<c>é"',
                          host.operation_line("add"))

            for priority, printed in (("ns:eMedium", "eMedium"), ("3", "eMediumHigh"),
                                      ("-7", "-7")):
                self.assertEqual(call(*endpoint, "add", "--id", "6", "--priority", priority)[0],
                                 ANSWERED)
                self.assertIn("nId=6 priority=%s text=\"\" link=\"\"" % printed,
                              host.operation_line("add"))

            self.assertEqual(call(*endpoint, "remove", "5"), (ANSWERED, "0\n", ""))
            self.assertEqual(call(*endpoint, "remove", "5"), (ANSWERED, "1\n", ""))
            self.assertEqual(call(*endpoint, "remove-all"), (ANSWERED, "0\n", ""))
            self.assertIn("-> 0 (1 removed)", host.operation_line("remove-all"))

            # An add without pMsg reaches the host as an empty message.
            self.assertEqual(post_envelope(host.endpoint, ADD_WITHOUT_MESSAGE), 0)
            self.assertIn('add nId=0 priority=eLow text="" link="" -> 0 (stored)',
                          host.operation_line("add"))

            # A bare envelope on the TCP stream is answered as well.
            self.assertEqual(call("--endpoint", "127.0.0.1:%d" % host.port, "hello"),
                             (ANSWERED, "0\n", ""))

            self.assertEqual(host.stop(signal.SIGINT), 0, "\n".join(host.output))
            self.assertIn("SIGINT received, stopping", "\n".join(host.output))


class CommandLine(unittest.TestCase):
    """Refusals before anything is sent (nothing listens at the endpoint,
    so a call that went out would end with NO_ANSWER instead)."""

    CASES = [
        ([], "no command given"),
        (["greet"], "unknown command 'greet'"),
        (["remove"], "remove needs a message number"),
        (["remove", "abc"], "is not a message number"),
        (["remove", "4294967296"], "is not a message number"),
        (["hello", "extra"], "unexpected argument 'extra'"),
        (["add", "--text", "x"], "add needs --id N"),
        (["add", "--id", "1", "--priority", "eURGENT"], "is neither one of eLow"),
        (["add", "--id", "1", "--priority", "2147483648"], "is neither one of eLow"),
        (["add", "--id", "1", "--link", "5 €"],
         "character U+20AC cannot travel in the 8-bit link"),
        (["add", "--id", "1", "--text", b"\xff"], "--text is not valid UTF-8"),
        (["add", "--id", "1", "--link", b"\xc3"], "--link is not valid UTF-8"),
        (["--timeout", "0", "hello"], "--timeout must be"),
        (["--endpoint"], "--endpoint needs a value"),
    ]

    def test_refused(self):
        endpoint = ["--endpoint", "http://127.0.0.1:%d/" % free_port()]
        for arguments, message in self.CASES:
            with self.subTest(arguments=arguments):
                status, out, err = call(*endpoint, *arguments)
                self.assertEqual(status, USAGE, err)
                self.assertEqual(out, "")
                self.assertIn(message, err)

    def test_help_shows_default_endpoint(self):
        status, out, _ = call("--help")
        self.assertEqual(status, ANSWERED)
        self.assertIn("default http://127.0.0.1:8085/", out)


class Failures(unittest.TestCase):
    def test_nothing_listens(self):
        port = free_port()
        status, out, err = call("--endpoint", "http://127.0.0.1:%d/" % port, "hello")
        self.assertEqual((status, out), (NO_ANSWER, ""))
        self.assertIn("no answer from http://127.0.0.1:%d/: cannot connect" % port, err)

    def test_soap_fault(self):
        with CannedServer(500, SOAP11_FAULT) as server:
            status, out, err = call("--endpoint", server.endpoint, "hello")
        self.assertEqual((status, out), (FAULT, ""))
        self.assertEqual(err, "vornix-call: fault SOAP-ENV:Client: %s\n" % FAULT_STRING)

    def test_http_error(self):
        with CannedServer(404, b"not here") as server:
            status, out, err = call("--endpoint", server.endpoint, "hello")
        self.assertEqual((status, out), (NO_ANSWER, ""))
        self.assertIn("HTTP status 404", err)


class HostStartUp(unittest.TestCase):
    def test_port_taken_exits_with_bind_impossible(self):
        # Something else holds the port before the host binds it.
        with socket.socket() as holder:
            holder.bind(("0.0.0.0", 0))
            holder.listen()
            port = holder.getsockname()[1]
            with RunningHost(OPTIONS.host, OPTIONS.library, port=port) as host:
                host.wait_for_line(lambda line: "Init failed with 515 (BIND_IMPOSSIBLE)" in line)
                self.assertEqual(host.stop(), 15, "\n".join(host.output))

    def test_stops_right_after_start(self):
        # The signal comes while Listen may not have entered its loop yet,
        # where a single Stop would be lost.
        for _ in range(3):
            with RunningHost(OPTIONS.host, OPTIONS.library) as host:
                host.wait_until_serving()
                self.assertEqual(host.stop(), 0, "\n".join(host.output))

    def test_writes_default_settings(self):
        # The default settings name port 8085, which other programs on this
        # machine may use at any moment.  The test holds that port itself for
        # the short life of the host (or finds it held already), so that the
        # host's Init fails the same way every time, and never serves there.
        holder = socket.socket()
        try:
            try:
                # Address reuse, as the host's own bind has: connections of
                # earlier runs lingering in TIME_WAIT do not keep it out.
                holder.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
                holder.bind(("0.0.0.0", 8085))
                holder.listen()
            except OSError:
                pass  # held by another program: Init fails all the same
            with RunningHost(OPTIONS.host, OPTIONS.library, write_settings=False) as host:
                host.wait_for_line(lambda line: "wrote a default one to " + host.settings_path in line)
                host.wait_for_line(lambda line: "Init failed with 515 (BIND_IMPOSSIBLE)" in line)
                with open(host.settings_path, encoding="utf-8") as ini:
                    text = ini.read()
                for setting in ("PORT=8085", "MAX_CONNEXION=100", "BACK_LOG=100", "TIMEOUT=10",
                                "DEBUG_MODE=NO_DEBUG"):
                    self.assertIn(setting, text)
                self.assertEqual(host.stop(), 15, "\n".join(host.output))
        finally:
            holder.close()


if __name__ == "__main__":
    OPTIONS = interop_scenario.parse_arguments()
    interop_scenario.main()
