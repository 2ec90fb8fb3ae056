#!/usr/bin/python3
"""Multi-reference requests against vornix-host, sent byte for byte the way
Apache Axis 1.x sends them from stubs generated from the shipped WSDL: every
enumeration value, and every value met twice, goes as an empty element
with "href", its value in a "multiRef" element after the operation element.
Each test checks what the host's callback received (vornix-host's operation
log), not only the reply."""

import re
import socket
import unittest

import interop_scenario
from vornix_hosting import RunningHost

REPLY_TIMEOUT_SECONDS = 10

ENCODING = "http://schemas.xmlsoap.org/soap/encoding/"


def axis_envelope(operation_element, multirefs):
    """A SOAP 1.1 envelope as Axis writes it: its prefixes, its line breaks
    and indentation, the operation element, then the multiRef values."""
    return ('<?xml version="1.0" encoding="UTF-8"?>'
            '<soapenv:Envelope xmlns:soapenv="http://schemas.xmlsoap.org/soap/envelope/" '
            'xmlns:xsd="http://www.w3.org/2001/XMLSchema" '
            'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">\n'
            ' <soapenv:Body>\n'
            '  ' + operation_element + '\n'
            + "".join('  ' + value + '\n' for value in multirefs)
            + ' </soapenv:Body>\n'
            '</soapenv:Envelope>')


def multiref(ref_id, xsi_type, content, type_namespace_prefix=None):
    """One multiRef value; type_namespace_prefix declares that prefix as
    urn:telecomm, as Axis does for the contract's own types."""
    declaration = ""
    if type_namespace_prefix:
        declaration = ' xmlns:%s="urn:telecomm"' % type_namespace_prefix
    return ('<multiRef id="%s" soapenc:root="0" soapenv:encodingStyle="%s" xsi:type="%s"'
            ' xmlns:soapenc="%s"%s>%s</multiRef>'
            % (ref_id, ENCODING, xsi_type, ENCODING, declaration, content))


def operation(name, content):
    return ('<ns1:%s soapenv:encodingStyle="%s" xmlns:ns1="urn:telecomm">%s</ns1:%s>'
            % (name, ENCODING, content, name))


# AddMessageKOVA(17, eHigh, "Door", "p3"): the record and its priority by
# reference.
ADD_REQUEST = axis_envelope(
    operation("AddMessageKOVA", '\n   <pMsg href="#id0"/>\n  '),
    [multiref("id0", "ns2:sKOVAMessage",
              '\n   <nId xsi:type="xsd:unsignedInt">17</nId>\n'
              '   <ePriority href="#id1"/>\n'
              '   <pwcMsg xsi:type="xsd:string">Door</pwcMsg>\n'
              '   <pcLink xsi:type="xsd:string">p3</pcLink>\n  ', "ns2"),
     multiref("id1", "ns3:eKOVAPriority", "ns:eHigh", "ns3")])

# RemoveMessageKOVA(17): the unsigned number by reference.
REMOVE_REQUEST = axis_envelope(
    operation("RemoveMessageKOVA", '\n   <nMsgId href="#id0"/>\n  '),
    [multiref("id0", "xsd:unsignedInt", "17")])

# AddMessageKOVA whose priority refers to a value that is none of the texts.
BAD_PRIORITY_REQUEST = axis_envelope(
    operation("AddMessageKOVA", '\n   <pMsg href="#id0"/>\n  '),
    [multiref("id0", "ns2:sKOVAMessage",
              '<nId xsi:type="xsd:unsignedInt">18</nId><ePriority href="#id1"/>', "ns2"),
     multiref("id1", "ns3:eKOVAPriority", "ns:eUrgent", "ns3")])


def axis_post(port, envelope):
    """The HTTP request Axis sends (HTTP/1.0, its header lines in its
    order) for envelope."""
    body = envelope.encode("utf-8")
    head = ("POST / HTTP/1.0\r\n"
            "Content-Type: text/xml; charset=utf-8\r\n"
            "Accept: application/soap+xml, application/dime, multipart/related, text/*\r\n"
            "User-Agent: Axis/1.4\r\n"
            "Host: 127.0.0.1:%d\r\n"
            "Cache-Control: no-cache\r\n"
            "Pragma: no-cache\r\n"
            'SOAPAction: ""\r\n'
            "Content-Length: %d\r\n"
            "\r\n" % (port, len(body)))
    return head.encode("ascii") + body


def exchange(port, request):
    """Sends request on a connection of its own and returns the whole reply
    (the server closes an HTTP/1.0 connection after it)."""
    with socket.create_connection(("127.0.0.1", port), timeout=REPLY_TIMEOUT_SECONDS) as peer:
        peer.sendall(request)
        chunks = []
        while True:
            chunk = peer.recv(65536)
            if not chunk:
                break
            chunks.append(chunk)
    return b"".join(chunks).decode("utf-8")


def return_code(reply):
    match = re.search(r"<nReturnCode>(-?\d+)</nReturnCode>", reply)
    return int(match.group(1)) if match else None


class MultiReferenceTest(unittest.TestCase):
    def test_values_by_reference_reach_the_host(self):
        with RunningHost(OPTIONS.host, OPTIONS.library) as host:
            host.wait_until_serving()

            reply = exchange(host.port, axis_post(host.port, ADD_REQUEST))
            self.assertTrue(reply.startswith("HTTP/1.1 200 OK\r\n"), reply)
            self.assertEqual(return_code(reply), interop_scenario.OK, reply)
            line = host.operation_line("add")
            self.assertIn('nId=17 priority=eHigh text="Door" link="p3"', line)
            self.assertTrue(line.endswith("-> 0 (stored)"), line)

            reply = exchange(host.port, axis_post(host.port, REMOVE_REQUEST))
            self.assertEqual(return_code(reply), interop_scenario.OK, reply)
            self.assertIn("nId=17 -> 0 (removed)", host.operation_line("remove"))

            # Refused before the host is called: the next line the host
            # prints is the next request's.
            reply = exchange(host.port, axis_post(host.port, BAD_PRIORITY_REQUEST))
            self.assertTrue(reply.startswith("HTTP/1.1 500 Internal Server Error\r\n"), reply)
            self.assertIn("<faultcode>SOAP-ENV:Client</faultcode>", reply)
            self.assertIn("<faultstring>Validation constraint violation: data type mismatch "
                          "ns3:eKOVAPriority in element &lt;multiRef&gt;</faultstring>", reply)
            reply = exchange(host.port, axis_post(host.port, REMOVE_REQUEST))
            self.assertIn("nId=17 -> 1 (not found)", host.operation_line("remove"))

            self.assertEqual(host.stop(), 0, "\n".join(host.output))


if __name__ == "__main__":
    OPTIONS = interop_scenario.parse_arguments()
    interop_scenario.main()
