#!/usr/bin/env python3
# Writes the seed inputs of fuzz/corpus/<target>/: well-formed and slightly
# wrong requests, envelopes and replies.  Regression inputs (regress-*) are
# kept by hand beside them.  Usage: fuzz/make_seed_corpus.py fuzz/corpus
import os, sys
root = sys.argv[1]
S11 = 'http://schemas.xmlsoap.org/soap/envelope/'
S12 = 'http://www.w3.org/2003/05/soap-envelope'
E11 = 'http://schemas.xmlsoap.org/soap/encoding/'
E12 = 'http://www.w3.org/2003/05/soap-encoding'
XSI = 'http://www.w3.org/2001/XMLSchema-instance'
XSD = 'http://www.w3.org/2001/XMLSchema'
def env(body, v=11, header=''):
    s = S11 if v == 11 else S12
    e = E11 if v == 11 else E12
    return ('<?xml version="1.0" encoding="UTF-8"?>'
            f'<SOAP-ENV:Envelope xmlns:SOAP-ENV="{s}" xmlns:SOAP-ENC="{e}" xmlns:xsi="{XSI}" xmlns:xsd="{XSD}" xmlns:ns="urn:telecomm">'
            f'{header}<SOAP-ENV:Body SOAP-ENV:encodingStyle="{e}">{body}</SOAP-ENV:Body></SOAP-ENV:Envelope>')
hello = '<ns:HelloWorld></ns:HelloWorld>'
add = ('<ns:AddMessageKOVA><pMsg xsi:type="ns:sKOVAMessage"><nId>42</nId><ePriority>ns:eHigh</ePriority>'
       '<pwcMsg>caf&#233; &#8364; &amp; &lt;b&gt;</pwcMsg><pcLink>http://example.org/?a=1&amp;b=2</pcLink></pMsg></ns:AddMessageKOVA>')
add_href = ('<ns:AddMessageKOVA><pMsg href="#m1"/></ns:AddMessageKOVA>'
            '<m id="m1" xsi:type="ns:sKOVAMessage"><nId>3</nId><ePriority>1</ePriority><pwcMsg>x</pwcMsg><pcLink/></m>')
add_nil = '<ns:AddMessageKOVA><pMsg xsi:nil="true"/></ns:AddMessageKOVA>'
remove = '<ns:RemoveMessageKOVA><nMsgId>  -1 trailing</nMsgId></ns:RemoveMessageKOVA>'
remove_all = '<ns:RemoveAllMessagesKOVA/>'
mu_header = '<SOAP-ENV:Header><x:Auth xmlns:x="urn:x" SOAP-ENV:mustUnderstand="1">t</x:Auth></SOAP-ENV:Header>'
skip_header = '<SOAP-ENV:Header><x:Trace xmlns:x="urn:x"><a><b>deep</b></a></x:Trace></SOAP-ENV:Header>'
def post(e, extra='', version='1.1', ctype='text/xml; charset=utf-8'):
    return (f'POST /soap HTTP/{version}\r\nHost: 127.0.0.1:8085\r\nContent-Type: {ctype}\r\n'
            f'Content-Length: {len(e.encode())}\r\n{extra}\r\n{e}')
def chunked(e):
    b = e.encode()
    parts = [b[i:i+50] for i in range(0, len(b), 50)]
    out = b''.join(b'%x\r\n' % len(p) + p + b'\r\n' for p in parts) + b'0\r\n\r\n'
    return b'POST / HTTP/1.1\r\nHost: x\r\nContent-Type: text/xml\r\nTransfer-Encoding: chunked\r\n\r\n' + out
OPS = {'hello': 0, 'add': 1, 'remove': 2, 'remove_all': 3}
def write(target, name, data, op=None, bare=False):
    d = os.path.join(root, target); os.makedirs(d, exist_ok=True)
    if isinstance(data, str): data = data.encode('utf-8')
    if op is not None:
        # the client target picks the call from the size: pad to the one wanted
        while len(data) % 4 != OPS[op] or (((len(data) // 4) % 4 == 3) != bare):
            data += b' '
    open(os.path.join(d, name), 'wb').write(data)

# http
write('http', 'hello_soap11', post(env(hello)))
write('http', 'hello_soap12', post(env(hello, 12), ctype='application/soap+xml; charset=utf-8'))
write('http', 'add_message_soap11', post(env(add), 'SOAPAction: "AddMessageKOVA"\r\n'))
write('http', 'add_message_soap12', post(env(add, 12), ctype='application/soap+xml; charset=utf-8'))
write('http', 'add_message_href', post(env(add_href)))
write('http', 'add_message_nil', post(env(add_nil)))
write('http', 'remove_message', post(env(remove)))
write('http', 'remove_all_connection_close', post(env(remove_all), 'Connection: close\r\n'))
write('http', 'keep_alive_three_requests', post(env(hello)) + post(env(remove)) + post(env(remove_all)))
write('http', 'http10_keep_alive', post(env(hello), 'Connection: keep-alive\r\n', '1.0') + post(env(hello), '', '1.0'))
write('http', 'expect_continue', post(env(add), 'Expect: 100-continue\r\n'))
write('http', 'chunked_body', chunked(env(add)))
write('http', 'chunked_trailer_then_request',
      chunked(env(hello))[:-2] + b'X-Checksum: 1\r\nX-Note: a\r\n\r\n' + post(env(hello)).encode())
write('http', 'status_line_as_request', 'HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot<found')
write('http', 'get_request', 'GET /?wsdl HTTP/1.1\r\nHost: x\r\n\r\n')
write('http', 'put_served_as_post', post(env(hello)).replace('POST', 'PUT', 1))
write('http', 'gzip_body', post(env(hello), 'Content-Encoding: gzip\r\n'))
write('http', 'content_length_zero', post(env(hello)).replace('Content-Length: ', 'Content-Length: 0\r\nX-Old: ', 1))
write('http', 'not_xml', post('this is not xml at all'))
write('http', 'foreign_envelope', post(env(hello).replace(S11, 'urn:not-soap')))
write('http', 'unknown_method', post(env('<ns:Foo/>')))
write('http', 'empty_body', post(env('')))
write('http', 'must_understand', post(env(hello, 11, mu_header)))
write('http', 'skipped_header', post(env(hello, 11, skip_header)))
write('http', 'trailing_unknown_element', post(env(hello + '<zz>1</zz>')))
write('http', 'cut_in_the_middle', post(env(add))[:-60])
write('http', 'bare_envelope', env(add) + env(hello))
write('http', 'dime_content_type', post(env(hello), ctype='application/dime'))
write('http', 'origin_header', post(env(hello), 'Origin: http://evil.example\r\n'))
# envelope
# arrival: one connection served whole and a byte at a time; heads of every
# form the server's buffered head reader takes or leaves to the engine
usual = ('User-Agent: peer/1.0\r\nAccept: text/xml\r\nAccept-Encoding: gzip\r\n'
         'Cache-Control: no-cache\r\nPragma: no-cache\r\nConnection: keep-alive\r\n')
write('arrival', 'usual_head_two_requests', post(env(add), usual + 'SOAPAction: ""\r\n') + post(env(hello), 'Connection: close\r\n'))
write('arrival', 'line_feeds_only', post(env(hello), usual).replace('\r\n', '\n', 6))
write('arrival', 'folded_header_line', post(env(hello), 'SOAPAction: "a\r\n b"\r\n'))
write('arrival', 'http10_then_chunked', post(env(hello), '', '1.0').encode() + chunked(env(remove)))
write('arrival', 'expect_continue', post(env(add), 'Expect: 100-continue\r\nsoapaction: x\r\n'))
write('arrival', 'odd_header_names', post(env(hello), 'content_length: 3\r\nCONNECTION: CLOSE\r\nX-No-Colon\r\n'))
write('envelope', 'hello_soap11', env(hello))
write('envelope', 'hello_soap12', env(hello, 12))
write('envelope', 'add_message', env(add))
write('envelope', 'add_message_soap12', env(add, 12))
write('envelope', 'add_message_href', env(add_href))
write('envelope', 'add_message_nil', env(add_nil))
write('envelope', 'add_message_scalar_refs', env('<ns:AddMessageKOVA><pMsg href="#m"/></ns:AddMessageKOVA>'
      '<p id="p" xsi:type="ns:eKOVAPriority">ns:eHigh</p>'
      '<m id="m"><nId href="#n"/><ePriority href="#p"/><pcLink id="s">x</pcLink></m><n id="n">17</n>'))
write('envelope', 'add_message_dup_id', env(add_href + '<m id="m1" xsi:type="xsd:string">y</m>'))
write('envelope', 'add_message_missing_id', env('<ns:AddMessageKOVA><pMsg href="#nowhere"/></ns:AddMessageKOVA>'))
write('envelope', 'add_message_priorities', env('<ns:AddMessageKOVA><pMsg><nId>1</nId><nId>2</nId><ePriority>ns:eBarometer</ePriority><pwcMsg xsi:type="xsd:string"><![CDATA[<raw>]]></pwcMsg><pcLink>&#x10000;</pcLink><extra><deep>1</deep></extra></pMsg></ns:AddMessageKOVA>'))
write('envelope', 'remove_message', env(remove))
write('envelope', 'remove_message_overflow', env('<ns:RemoveMessageKOVA><nMsgId>99999999999999999999</nMsgId></ns:RemoveMessageKOVA>'))
write('envelope', 'remove_all', env(remove_all))
write('envelope', 'must_understand', env(hello, 11, mu_header))
write('envelope', 'skipped_header', env(hello, 12, skip_header))
write('envelope', 'independent_string', env(hello + '<s xsi:type="xsd:string">dropped</s>'))
write('envelope', 'default_namespace', env('<HelloWorld xmlns="urn:telecomm"/>'))
write('envelope', 'nested_deep', env('<ns:HelloWorld>' + '<a>' * 200 + '</a>' * 200 + '</ns:HelloWorld>'))
# client responses
def reply(body, v=11, status='200 OK', extra=''):
    e = env(body, v)
    ct = 'text/xml; charset=utf-8' if v == 11 else 'application/soap+xml; charset=utf-8'
    return f'HTTP/1.1 {status}\r\nServer: gSOAP/2.7\r\nContent-Type: {ct}\r\nContent-Length: {len(e.encode())}\r\n{extra}Connection: close\r\n\r\n{e}'
rc = '<nReturnCode>{}</nReturnCode>'
write('client_response', 'hello_response', reply('<ns:HelloWorldResponse>' + rc.format(1) + '</ns:HelloWorldResponse>'), op='hello', bare=False)
write('client_response', 'add_response_soap12', reply('<ns:AddMessageKOVAResponse><SOAP-RPC:result xmlns:SOAP-RPC="http://www.w3.org/2003/05/soap-rpc">nReturnCode</SOAP-RPC:result>' + rc.format(-5) + '</ns:AddMessageKOVAResponse>', 12), op='add', bare=False)
write('client_response', 'remove_response', reply('<ns:RemoveMessageKOVAResponse>' + rc.format(7) + '</ns:RemoveMessageKOVAResponse>'), op='remove', bare=False)
write('client_response', 'remove_all_response', reply('<ns:RemoveAllMessagesKOVAResponse>' + rc.format(2) + '</ns:RemoveAllMessagesKOVAResponse>'), op='remove_all', bare=False)
write('client_response', 'fault_soap11', reply('<SOAP-ENV:Fault><faultcode>SOAP-ENV:Client</faultcode><faultstring>bad</faultstring><detail><x xsi:type="xsd:int">5</x>literal</detail></SOAP-ENV:Fault>', 11, '500 Internal Server Error'), op='hello', bare=False)
write('client_response', 'fault_soap12', reply('<SOAP-ENV:Fault><SOAP-ENV:Code><SOAP-ENV:Value>SOAP-ENV:Sender</SOAP-ENV:Value><SOAP-ENV:Subcode><SOAP-ENV:Value>x:y</SOAP-ENV:Value></SOAP-ENV:Subcode></SOAP-ENV:Code><SOAP-ENV:Reason><SOAP-ENV:Text xml:lang="en">no</SOAP-ENV:Text></SOAP-ENV:Reason></SOAP-ENV:Fault>', 12, '400 Bad Request'), op='hello', bare=False)
write('client_response', 'continue_then_response', 'HTTP/1.1 100 Continue\r\n\r\n' + reply('<ns:HelloWorldResponse>' + rc.format(1) + '</ns:HelloWorldResponse>'), op='hello', bare=False)
write('client_response', 'chunked_response', b'HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nTransfer-Encoding: chunked\r\n\r\n' + chunked(env('<ns:HelloWorldResponse>' + rc.format(1) + '</ns:HelloWorldResponse>')).split(b'\r\n\r\n', 1)[1], op='hello', bare=False)
write('client_response', 'http_404', 'HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found', op='hello', bare=False)
write('client_response', 'wrong_element', reply('<ns:Other>1</ns:Other>'), op='hello', bare=False)
write('client_response', 'bare_response', env('<ns:HelloWorldResponse>' + rc.format(3) + '</ns:HelloWorldResponse>'), op='hello', bare=True)
write('client_response', 'cut_reply', reply('<ns:HelloWorldResponse>' + rc.format(1) + '</ns:HelloWorldResponse>')[:-40], op='hello', bare=False)
