#!/usr/bin/python3
"""zeep (Debian's python3-zeep) against vornix-host, SOAP 1.1 and 1.2."""

import unittest

import zeep
from lxml import etree

import interop_scenario

SOAP12_RPC_NAMESPACE = "http://www.w3.org/2003/05/soap-rpc"


class DropRpcResultMarker(zeep.Plugin):
    """zeep does not know the SOAP 1.2 RPC result marker (rpc:result, which
    names the result element) and stops at it; remove it before zeep reads
    the response."""

    def ingress(self, envelope, http_headers, operation):
        for marker in envelope.iter(etree.QName(SOAP12_RPC_NAMESPACE, "result").text):
            marker.getparent().remove(marker)
        return envelope, http_headers


class ZeepClient:
    def __init__(self, wsdl, port_name, transport=None):
        """transport: a zeep transport of the caller's (HTTPS settings)."""
        options = {"transport": transport} if transport is not None else {}
        self.client = zeep.Client(wsdl, service_name="Vornix", port_name=port_name,
                                  plugins=[DropRpcResultMarker()], **options)
        self.service = self.client.service

    def hello(self):
        return self.service.HelloWorld()

    def add(self, nid, priority, text, link):
        return self.service.AddMessageKOVA(
            pMsg={"nId": nid, "ePriority": priority, "pwcMsg": text, "pcLink": link})

    def remove(self, nid):
        return self.service.RemoveMessageKOVA(nMsgId=nid)

    def remove_all(self):
        return self.service.RemoveAllMessagesKOVA()

    FAULT = zeep.exceptions.Fault
    PRIORITY_TYPE = ""  # zeep writes no xsi:type

    @staticmethod
    def describe_fault(fault):
        return fault.code or "", fault.message


class ZeepTest(unittest.TestCase):
    def test_soap11(self):
        interop_scenario.Conversation(
            self, OPTIONS, lambda wsdl: ZeepClient(wsdl, "VornixSoap11")).run()

    def test_soap12(self):
        interop_scenario.Conversation(
            self, OPTIONS, lambda wsdl: ZeepClient(wsdl, "VornixSoap12")).run()


if __name__ == "__main__":
    OPTIONS = interop_scenario.parse_arguments()
    interop_scenario.main()
