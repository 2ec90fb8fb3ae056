#!/usr/bin/python3
"""suds (Debian's python3-suds) against vornix-host.  suds speaks SOAP 1.1
only, and writes an xsi:type on every value."""

import unittest

import suds
import suds.client

import interop_scenario


class SudsClient:
    def __init__(self, wsdl):
        self.client = suds.client.Client("file://" + wsdl, port="VornixSoap11", cache=None)
        self.service = self.client.service

    def hello(self):
        return self.service.HelloWorld()

    def add(self, nid, priority, text, link):
        message = self.client.factory.create("{urn:telecomm}sKOVAMessage")
        message.nId = nid
        message.ePriority = priority
        message.pwcMsg = text
        message.pcLink = link
        return self.service.AddMessageKOVA(message)

    def remove(self, nid):
        return self.service.RemoveMessageKOVA(nid)

    def remove_all(self):
        return self.service.RemoveAllMessagesKOVA()

    FAULT = suds.WebFault
    PRIORITY_TYPE = r"ns\d+:eKOVAPriority"  # suds types every value

    @staticmethod
    def describe_fault(fault):
        return str(fault.fault.faultcode), str(fault.fault.faultstring)


class SudsTest(unittest.TestCase):
    def test_soap11(self):
        interop_scenario.Conversation(self, OPTIONS, SudsClient).run()


if __name__ == "__main__":
    OPTIONS = interop_scenario.parse_arguments()
    interop_scenario.main()
