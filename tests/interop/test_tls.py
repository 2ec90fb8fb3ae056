#!/usr/bin/python3
"""vornix-host with TLS: HTTPS served to Python's ssl, curl, vornix-call,
zeep and PHP's SoapClient (the last two with client certificates, through
every operation); client certificates required, refused and accepted;
old protocols, plain HTTP and a stalled handshake; every TLS setting that
cannot be used; Stop with each set-up.

Every key and certificate is made at test time in a temporary directory
(python3-cryptography); none is kept.
"""

import datetime
import http.client
import ipaddress
import os
import re
import shutil
import socket
import ssl
import subprocess
import tempfile
import threading
import time
import unittest

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec, rsa
from cryptography.x509.oid import NameOID

import interop_scenario
from vornix_hosting import RunningHost

CALL_TIMEOUT_SECONDS = 30
HELLO = ('<?xml version="1.0" encoding="UTF-8"?>'
         '<SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/" '
         'xmlns:ns="urn:telecomm"><SOAP-ENV:Body><ns:HelloWorld/></SOAP-ENV:Body>'
         '</SOAP-ENV:Envelope>').encode()
REMOVE_7 = HELLO.replace(b"<ns:HelloWorld/>",
                         b"<ns:RemoveMessageKOVA><nMsgId>7</nMsgId></ns:RemoveMessageKOVA>")
# The request read limit that also bounds a handshake (service/limits.h).
REQUEST_READ_LIMIT_SECONDS = 20
# Stop must end Listen through its wake-up call, long before the accept
# timeout these hosts get would (a wake-up that failed its handshake).
SLOW_ACCEPT_TIMEOUT = 60
STOP_BOUND_SECONDS = 10


class Certificates:
    """A CA with a server certificate (127.0.0.1 and localhost), a client
    certificate, an expired one, one of another CA, and files that are not
    what their settings need."""

    def __init__(self, directory):
        self.directory = directory
        now = datetime.datetime.now(datetime.timezone.utc)
        self.ca_key, self.ca = self._authority("Vornix test CA", now)
        other_key, other_ca = self._authority("Other test CA", now)
        self.ca_file = self._write_certificates("ca.pem", self.ca)
        self.other_ca_file = self._write_certificates("other-ca.pem", other_ca)
        self.server = self._leaf("server", "127.0.0.1", self.ca_key, self.ca, now,
                                 server=True)
        self.client = self._leaf("client", "client", self.ca_key, self.ca, now)
        self.expired = self._leaf("expired", "expired", self.ca_key, self.ca,
                                  now - datetime.timedelta(days=30),
                                  lifetime=datetime.timedelta(days=1))
        self.stranger = self._leaf("stranger", "stranger", other_key, other_ca, now)
        self.weak = self._leaf("weak", "127.0.0.1", self.ca_key, self.ca, now,
                               server=True, key=rsa.generate_private_key(65537, 1024))
        self.empty = self._write_bytes("empty.pem", b"")
        self.garbage = self._write_bytes("garbage.pem", b"this is not PEM\n" * 4)
        self.missing = os.path.join(directory, "missing.pem")

    def _write_bytes(self, name, data):
        path = os.path.join(self.directory, name)
        with open(path, "wb") as out:
            out.write(data)
        return path

    def _write_certificates(self, name, *certificates):
        return self._write_bytes(name, b"".join(
            c.public_bytes(serialization.Encoding.PEM) for c in certificates))

    def _write_key(self, name, key):
        return self._write_bytes(name, key.private_bytes(
            serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
            serialization.NoEncryption()))

    @staticmethod
    def _name(common_name):
        return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, common_name)])

    def _authority(self, common_name, now):
        key = ec.generate_private_key(ec.SECP256R1())
        certificate = (x509.CertificateBuilder()
                       .subject_name(self._name(common_name))
                       .issuer_name(self._name(common_name))
                       .public_key(key.public_key())
                       .serial_number(x509.random_serial_number())
                       .not_valid_before(now - datetime.timedelta(hours=1))
                       .not_valid_after(now + datetime.timedelta(days=2))
                       .add_extension(x509.BasicConstraints(ca=True, path_length=None),
                                      critical=True)
                       .sign(key, hashes.SHA256()))
        return key, certificate

    def _leaf(self, name, common_name, issuer_key, issuer, start, server=False,
              lifetime=datetime.timedelta(days=2), key=None):
        """Writes NAME.pem (the certificate) and NAME.key; returns their paths."""
        key = key or ec.generate_private_key(ec.SECP256R1())
        builder = (x509.CertificateBuilder()
                   .subject_name(self._name(common_name))
                   .issuer_name(issuer.subject)
                   .public_key(key.public_key())
                   .serial_number(x509.random_serial_number())
                   .not_valid_before(start - datetime.timedelta(hours=1))
                   .not_valid_after(start + lifetime)
                   .add_extension(x509.BasicConstraints(ca=False, path_length=None),
                                  critical=True))
        if server:
            builder = builder.add_extension(x509.SubjectAlternativeName([
                x509.DNSName("localhost"),
                x509.IPAddress(ipaddress.ip_address("127.0.0.1"))]), critical=False)
        certificate = builder.sign(issuer_key, hashes.SHA256())
        return (self._write_certificates(name + ".pem", certificate),
                self._write_key(name + ".key", key))


def tls_settings(certificates, client_ca=None, accept_timeout=None):
    lines = ("TLS_CERTIFICATE_FILE=%s\nTLS_KEY_FILE=%s\n" % certificates.server)
    if client_ca:
        lines += "TLS_CLIENT_CA_FILE=%s\n" % client_ca
    if accept_timeout:
        lines += "TIMEOUT=%d\n" % accept_timeout
    return lines


def client_context(certificates, identity=None):
    context = ssl.create_default_context(cafile=certificates.ca_file)
    if identity:
        context.load_cert_chain(*identity)
    return context


def post(port, context, body=HELLO):
    """POSTs body over HTTPS with Python's ssl; returns nReturnCode."""
    connection = http.client.HTTPSConnection("127.0.0.1", port, context=context,
                                             timeout=CALL_TIMEOUT_SECONDS)
    try:
        connection.request("POST", "/", body, {"Content-Type": "text/xml; charset=utf-8"})
        reply = connection.getresponse()
        text = reply.read().decode()
    finally:
        connection.close()
    return int(re.search(r"<nReturnCode>(-?\d+)</nReturnCode>", text).group(1))


def refused_by_server(port, context):
    """True when the server ends the connection instead of answering: in
    the handshake, or (TLS 1.3, where the client's side of the handshake
    ends first) right after it, before any reply."""
    try:
        post(port, context)
    except (ssl.SSLError, ConnectionError, http.client.HTTPException, OSError):
        return True
    return False


def zeep_tls_client(wsdl, certificates):
    """test_zeep's client over HTTPS: its requests session verifies the
    server against the test CA and presents the client certificate."""
    import requests
    import zeep.transports
    from test_zeep import ZeepClient
    session = requests.Session()
    session.trust_env = False  # REQUESTS_CA_BUNDLE would replace the CA file
    session.verify = certificates.ca_file
    session.cert = certificates.client
    return ZeepClient(wsdl, "VornixSoap11", zeep.transports.Transport(session=session))


class PhpFault(Exception):
    pass


class PhpTlsClient:
    """PHP's SoapClient over HTTPS with local_cert and local_pk, one php
    process per call (tests/interop/php_soap_call.php)."""

    SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "php_soap_call.php")
    FAULT = PhpFault
    PRIORITY_TYPE = ".*"  # whatever xsi:type PHP writes

    def __init__(self, wsdl, certificates):
        self.prefix = ["php", self.SCRIPT, wsdl, certificates.ca_file, *certificates.client]

    def _call(self, *arguments):
        done = subprocess.run(self.prefix + [str(a) for a in arguments], capture_output=True,
                              timeout=CALL_TIMEOUT_SECONDS, stdin=subprocess.DEVNULL)
        out = done.stdout.decode()
        if out.startswith("FAULT\t"):
            raise PhpFault(*out.rstrip("\n").split("\t")[1:3])
        if done.returncode != 0:
            raise AssertionError("php failed: %s %s" % (out, done.stderr.decode()))
        return int(out.strip())

    def hello(self):
        return self._call("hello")

    def add(self, nid, priority, text, link):
        return self._call("add", nid, priority, text, link)

    def remove(self, nid):
        return self._call("remove", nid)

    def remove_all(self):
        return self._call("remove-all")

    @staticmethod
    def describe_fault(fault):
        return fault.args[0], fault.args[1]


class TlsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="vornix-tls-")
        cls.certificates = Certificates(cls.scratch)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def host(self, extra_settings, **options):
        return RunningHost(OPTIONS.host, OPTIONS.library, extra_settings=extra_settings,
                           traced=True, **options)

    def assertTraced(self, host, pattern):
        """Waits a little for a trace line matching pattern (the worker
        writes it as it closes the connection)."""
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if re.search(pattern, host.trace(), re.MULTILINE):
                return
            time.sleep(0.05)
        self.fail("no trace line matching %r in:\n%s" % (pattern, host.trace()))

    # --- Served -----------------------------------------------------------

    def test_https_to_python_ssl_curl_and_vornix_call(self):
        certificates = self.certificates
        with self.host(tls_settings(certificates)) as host:
            host.wait_until_serving()
            self.assertEqual(post(host.port, client_context(certificates)), 0)
            host.operation_line("hello")

            self.assertEqual(post(host.port, client_context(certificates), REMOVE_7), 1)
            self.assertIn("nId=7 -> 1 (not found)", host.operation_line("remove"))

            curl = subprocess.run(
                ["curl", "-sS", "--cacert", certificates.ca_file, "-H",
                 "Content-Type: text/xml; charset=utf-8", "--data-binary", "@-",
                 "https://localhost:%d/" % host.port],
                input=HELLO, capture_output=True, timeout=CALL_TIMEOUT_SECONDS)
            self.assertEqual(curl.returncode, 0, curl.stderr)
            self.assertIn(b"<nReturnCode>0</nReturnCode>", curl.stdout)
            host.operation_line("hello")

            if OPTIONS.call:
                # A Windows build's vornix-call.exe runs through the launcher too.
                call = ([OPTIONS.launcher] if OPTIONS.launcher else []) + [OPTIONS.call]
                done = subprocess.run(
                    call + ["--endpoint", "https://127.0.0.1:%d/" % host.port,
                     "--ca-file", certificates.ca_file, "add", "--id", "3", "--text", "over TLS"],
                    capture_output=True, timeout=CALL_TIMEOUT_SECONDS)
                self.assertEqual((done.returncode, done.stdout.replace(b"\r\n", b"\n")),
                                 (0, b"0\n"), done.stderr)
                self.assertIn('nId=3 priority=eLow text="over TLS"', host.operation_line("add"))
                # The server's certificate is checked: not against the system's CAs.
                done = subprocess.run(
                    call + ["--endpoint", "https://127.0.0.1:%d/" % host.port, "hello"],
                    capture_output=True, timeout=CALL_TIMEOUT_SECONDS)
                self.assertEqual(done.returncode, 2, done.stdout)
                self.assertIn(b"certificate", done.stderr)

            # Resumed sessions are served as well (TLS 1.2 by session id, 1.3 by ticket).
            for version in (ssl.TLSVersion.TLSv1_2, ssl.TLSVersion.TLSv1_3):
                context = client_context(certificates)
                context.minimum_version = context.maximum_version = version
                first = context.wrap_socket(socket.create_connection(("127.0.0.1", host.port)),
                                            server_hostname="127.0.0.1")
                first.sendall(b"POST / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                              b"Content-Length: %d\r\n\r\n" % len(HELLO) + HELLO)
                while first.recv(4096):
                    pass
                session = first.session
                first.close()
                second = context.wrap_socket(socket.create_connection(("127.0.0.1", host.port)),
                                             server_hostname="127.0.0.1", session=session)
                self.assertTrue(second.session_reused, version)
                second.close()
            self.assertEqual(host.stop(), 0)

    def test_zeep_with_a_client_certificate(self):
        interop_scenario.Conversation(
            self, OPTIONS, lambda wsdl: zeep_tls_client(wsdl, self.certificates),
            tls_settings(self.certificates, self.certificates.ca_file), "https").run()

    @unittest.skipUnless(shutil.which("php"), "no php (Debian's php-cli and php-soap)")
    def test_php_soapclient_with_local_cert(self):
        interop_scenario.Conversation(
            self, OPTIONS, lambda wsdl: PhpTlsClient(wsdl, self.certificates),
            tls_settings(self.certificates, self.certificates.ca_file), "https").run()

    # --- Refused ----------------------------------------------------------

    def test_client_certificates_required(self):
        certificates = self.certificates
        with self.host(tls_settings(certificates, certificates.ca_file)) as host:
            host.wait_until_serving()
            cases = [
                ("no certificate", None, r"TLS client certificate of 127\.0\.0\.1 refused: "
                                         r"peer did not return a certificate$"),
                ("another CA", certificates.stranger,
                 r"TLS client certificate of 127\.0\.0\.1 refused: "
                 r"unable to get local issuer certificate$"),
                ("expired", certificates.expired,
                 r"TLS client certificate of 127\.0\.0\.1 refused: certificate has expired$"),
            ]
            for name, identity, trace_line in cases:
                with self.subTest(name):
                    self.assertTrue(refused_by_server(
                        host.port, client_context(certificates, identity)))
                    self.assertTraced(host, trace_line)
            # No callback ran for them: the next operation line is the good call's.
            self.assertEqual(post(host.port, client_context(certificates, certificates.client),
                                  REMOVE_7), 1)
            self.assertIn("remove nId=7", host.operation_line("remove"))
            self.assertFalse([l for l in host.output if " -> " in l and "remove" not in l],
                             host.output)
            self.assertEqual(host.stop(), 0)

    def test_old_protocols_and_plain_http_refused(self):
        certificates = self.certificates
        with self.host(tls_settings(certificates)) as host:
            host.wait_until_serving()
            for version in (ssl.TLSVersion.TLSv1, ssl.TLSVersion.TLSv1_1):
                with self.subTest(version):
                    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
                    context.load_verify_locations(certificates.ca_file)
                    context.set_ciphers("DEFAULT:@SECLEVEL=0")
                    context.minimum_version = ssl.TLSVersion.TLSv1
                    context.maximum_version = version
                    with self.assertRaises(ssl.SSLError):
                        post(host.port, context)
            self.assertTraced(host, r"TLS handshake with 127\.0\.0\.1 failed: unsupported protocol$")

            with socket.create_connection(("127.0.0.1", host.port), timeout=10) as plain:
                plain.sendall(b"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: %d\r\n\r\n"
                              % len(HELLO) + HELLO)
                answer = b""
                try:
                    while chunk := plain.recv(4096):
                        answer += chunk
                except ConnectionResetError:
                    pass
            self.assertNotIn(b"HTTP/1.1", answer)
            self.assertTraced(host, r"TLS handshake with 127\.0\.0\.1 failed: http request$")
            self.assertEqual(post(host.port, client_context(certificates)), 0)
            host.operation_line("hello")
            self.assertEqual([l for l in host.output if " -> " in l], [host.output[-1]])
            self.assertEqual(host.stop(), 0)

    def test_stalled_handshake_cut_at_the_read_limit(self):
        certificates = self.certificates
        with self.host(tls_settings(certificates)) as host:
            host.wait_until_serving()
            staller = socket.create_connection(("127.0.0.1", host.port), timeout=60)
            # The first bytes of a TLS record header (a handshake record), then nothing.
            staller.sendall(b"\x16\x03\x01")
            started = time.monotonic()
            # Others are served meanwhile.
            self.assertEqual(post(host.port, client_context(certificates)), 0)
            host.operation_line("hello")
            self.assertEqual(staller.recv(100), b"")  # closed by the server
            waited = time.monotonic() - started
            staller.close()
            self.assertGreater(waited, REQUEST_READ_LIMIT_SECONDS - 2)
            self.assertLess(waited, REQUEST_READ_LIMIT_SECONDS + 20)
            self.assertTraced(host, r"TLS handshake with 127\.0\.0\.1 failed: "
                                    r"no handshake within the request read limit$")
            self.assertEqual(host.stop(), 0)

    # --- Settings ---------------------------------------------------------

    def test_each_unusable_setting_fails_init(self):
        c = self.certificates
        server_pem, server_key = c.server
        cases = [
            ("certificate missing", (c.missing, server_key, None),
             r"^TLS_CERTIFICATE_FILE : cannot use the certificate chain of '.*missing\.pem': "),
            ("certificate not PEM", (c.garbage, server_key, None),
             r"^TLS_CERTIFICATE_FILE : cannot use the certificate chain of '.*garbage\.pem': "
             r"no start line$"),
            ("certificate a directory", (c.directory, server_key, None),
             r"^TLS_CERTIFICATE_FILE : cannot use the certificate chain of "),
            ("key missing", (server_pem, c.missing, None),
             r"^TLS_KEY_FILE : cannot use the private key of '.*missing\.pem': "),
            ("key not PEM", (server_pem, c.garbage, None),
             r"^TLS_KEY_FILE : cannot use the private key of '.*garbage\.pem': "),
            ("key of another certificate", (server_pem, c.client[1], None),
             r"^TLS_KEY_FILE : .* '.*client\.key': key values mismatch$"),
            ("key too weak", c.weak + (None,),
             r"^TLS_CERTIFICATE_FILE : cannot use the certificate chain of '.*weak\.pem': "
             r"ee key too small$"),
            ("key without certificate", ("", server_key, None),
             r"^TLS_CERTIFICATE_FILE : is empty while TLS_KEY_FILE is set$"),
            ("certificate without key", (server_pem, "", None),
             r"^TLS_KEY_FILE : is empty while TLS_CERTIFICATE_FILE is set$"),
            ("client CAs without certificate", ("", "", c.ca_file),
             r"^TLS_CLIENT_CA_FILE : needs TLS_CERTIFICATE_FILE and TLS_KEY_FILE$"),
            ("client CA file empty", (server_pem, server_key, c.empty),
             r"^TLS_CLIENT_CA_FILE : '.*empty\.pem' holds no PEM certificate$"),
            ("client CA file not PEM", (server_pem, server_key, c.garbage),
             r"^TLS_CLIENT_CA_FILE : '.*garbage\.pem' holds no PEM certificate$"),
            ("client CA file missing", (server_pem, server_key, c.missing),
             r"^TLS_CLIENT_CA_FILE : cannot read '.*missing\.pem': "),
        ]
        for name, (certificate, key, client_ca), line in cases:
            with self.subTest(name):
                settings = "TLS_CERTIFICATE_FILE=%s\nTLS_KEY_FILE=%s\n" % (certificate, key)
                if client_ca:
                    settings += "TLS_CLIENT_CA_FILE=%s\n" % client_ca
                with self.host(settings) as host:
                    host.wait_for_line(lambda l: "Init failed with 513" in l, 30)
                    self.assertNotEqual(host.stop(), 0)
                    trace = host.trace()
                    self.assertRegex(trace, re.compile(line, re.MULTILINE))
                    self.assertTrue(trace.endswith("\nWRONG_PARAMETER_VALUE\n"), trace)

    def test_stop_is_prompt_with_each_setting(self):
        c = self.certificates
        for name, settings, identity in (
                ("TLS", tls_settings(c, accept_timeout=SLOW_ACCEPT_TIMEOUT), None),
                ("client certificates required",
                 tls_settings(c, c.ca_file, SLOW_ACCEPT_TIMEOUT), c.client)):
            with self.subTest(name):
                with self.host(settings) as host:
                    host.wait_until_serving()
                    # A kept-alive TLS connection between requests, and a
                    # peer in the middle of its handshake, both still open.
                    kept = client_context(c, identity).wrap_socket(
                        socket.create_connection(("127.0.0.1", host.port)),
                        server_hostname="127.0.0.1")
                    kept.sendall(b"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: %d\r\n\r\n"
                                 % len(HELLO) + HELLO)
                    self.assertIn(b"<nReturnCode>0</nReturnCode>", kept.recv(4096))
                    host.operation_line("hello")
                    staller = socket.create_connection(("127.0.0.1", host.port))
                    staller.sendall(b"\x16\x03\x01")
                    # Accepted before Stop: a connection still waiting for its
                    # accept when Stop comes ends the loop in place of Stop's call.
                    self.assertTraced(host, r"(new connection thread added\n(.|\n)*){2}")
                    started = time.monotonic()
                    self.assertEqual(host.stop(), 0)
                    self.assertLess(time.monotonic() - started, STOP_BOUND_SECONDS)
                    kept.close()
                    staller.close()
                    # Stop's own call was served: HelloWorld ran once more.  (The
                    # host calls Stop again while Listen waits for the staller's
                    # grace; that call finds the loop ended and is not served.)
                    after = host.output[[i for i, l in enumerate(host.output)
                                         if "received, stopping" in l][0]:]
                    self.assertEqual(len([l for l in after if " hello -> " in l]), 1,
                                     host.output)
                    self.assertNotIn("refused", host.trace())
                    self.assertRegex(host.trace(), r"TLS handshake with 127\.0\.0\.1 failed: "
                                                   r"the server stopped\n")


if __name__ == "__main__":
    OPTIONS = interop_scenario.parse_arguments()
    interop_scenario.main()
