"""The conversation that every SOAP client of the interop tests holds with
vornix-host through the shipped WSDL: all four operations, texts that need
escaping or lie outside ASCII, and one request that the service refuses
with a fault.

A client adapter offers hello(), add(nid, priority, text, link),
remove(nid), remove_all() (each returns the operation's integer), FAULT
(the exception class of the client's faults), describe_fault(fault), which
gives (code, string), and PRIORITY_TYPE, a regular expression for the
xsi:type text the client writes on ePriority ("" for none), which the fault
string quotes.
"""

import argparse
import os
import re
import sys
import unittest

from vornix_hosting import RunningHost, write_wsdl

# Results that vornix-host answers.
OK = 0
NOT_FOUND = 1

# Non-ASCII text and a link with characters that XML must escape; the link
# is 8-bit, so its non-ASCII character is one of Latin-1.
TEXT = "Prix: 5 € — café"
LINK = "page?a=1&b=<2> é"
# What vornix-host prints for them.
PRINTED_MESSAGE = 'nId=17 priority=eHigh text="Prix: 5 € — café" link="page?a=1&b=<2> é"'

# The fault the service answers for a priority that is neither one of the
# five texts nor a number.
BAD_PRIORITY = "ns:EHIGH"
def bad_priority_fault_pattern(type_pattern):
    return ("^" + re.escape("Validation constraint violation: data type mismatch ")
            + type_pattern + re.escape(" in element <ePriority>") + "$")
CLIENT_FAULT_CODES = ("Client", "Sender")


def parse_arguments():
    """--host, --library and --wsdl, the rest is left to unittest."""
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--host", required=True, help="the vornix-host program")
    parser.add_argument("--library", required=True, help="the built libvornix.so")
    parser.add_argument("--wsdl", required=True, help="the shipped vornix.wsdl")
    parser.add_argument("--call", help="the vornix-call program")
    parser.add_argument("--launcher",
                        help="a program that runs the host (Wine, for a Windows build)")
    options, rest = parser.parse_known_args()
    if options.launcher:
        options.host = [options.launcher, options.host]
    sys.argv[1:] = rest
    return options


class Conversation:
    """Runs the scenario with one client adapter against one fresh host."""

    def __init__(self, test, options, make_client, extra_settings="", scheme="http"):
        """extra_settings: more [SOAP] lines for the host (its TLS keys);
        scheme: the WSDL's service addresses ("https" for a TLS host)."""
        self.test = test
        self.options = options
        self.make_client = make_client
        self.extra_settings = extra_settings
        self.scheme = scheme

    def run(self):
        test = self.test
        with RunningHost(self.options.host, self.options.library,
                         extra_settings=self.extra_settings) as host:
            host.wait_until_serving()
            wsdl = write_wsdl(self.options.wsdl,
                              os.path.join(host.directory, "vornix.wsdl"), host.port,
                              self.scheme)
            client = self.make_client(wsdl)

            test.assertEqual(client.hello(), OK)
            host.operation_line("hello")

            test.assertEqual(client.add(17, "ns:eHigh", TEXT, LINK), OK)
            line = host.operation_line("add")
            test.assertIn(PRINTED_MESSAGE, line)
            test.assertTrue(line.endswith("-> 0 (stored)"), line)

            test.assertEqual(client.add(17, "3", "again", ""), OK)
            line = host.operation_line("add")
            test.assertIn('nId=17 priority=eMediumHigh text="again" link=""', line)
            test.assertTrue(line.endswith("(replaced)"), line)

            test.assertEqual(client.add(4294967295, "7", "", ""), OK)
            test.assertIn("nId=4294967295 priority=7 ", host.operation_line("add"))

            test.assertEqual(client.remove(17), OK)
            test.assertIn("nId=17 -> 0 (removed)", host.operation_line("remove"))
            test.assertEqual(client.remove(17), NOT_FOUND)
            test.assertIn("nId=17 -> 1 (not found)", host.operation_line("remove"))

            test.assertEqual(client.remove_all(), OK)
            test.assertIn("-> 0 (1 removed)", host.operation_line("remove-all"))

            with test.assertRaises(client.FAULT) as refused:
                client.add(18, BAD_PRIORITY, "refused", "")
            code, string = client.describe_fault(refused.exception)
            test.assertRegex(string, bad_priority_fault_pattern(client.PRIORITY_TYPE))
            test.assertTrue(code.endswith(CLIENT_FAULT_CODES), code)

            # The refused request never reached the host: the next add line
            # is the next request's.
            test.assertEqual(client.add(19, "ns:eLow", "after the fault", ""), OK)
            test.assertIn('nId=19 priority=eLow text="after the fault"',
                          host.operation_line("add"))

            test.assertEqual(host.stop(), 0, "\n".join(host.output))


def main():
    unittest.main(verbosity=2)
