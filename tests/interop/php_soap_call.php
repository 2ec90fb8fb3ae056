<?php
// One call of PHP's SoapClient to vornix-host over HTTPS with a client
// certificate (local_cert, local_pk), the server verified against a CA file.
// Usage: php php_soap_call.php WSDL CA_FILE CERT_FILE KEY_FILE OPERATION [ARGS...]
//   OPERATION: hello | add NID PRIORITY TEXT LINK | remove NID | remove-all
// Prints the operation's integer, or "FAULT<tab>code<tab>string" (exit 1).
[$wsdl, $ca, $cert, $key, $operation] = array_slice($argv, 1, 5);
$args = array_slice($argv, 6);
$context = stream_context_create(['ssl' => [
    'cafile' => $ca, 'verify_peer' => true, 'verify_peer_name' => true,
    'local_cert' => $cert, 'local_pk' => $key,
]]);
$client = new SoapClient($wsdl, [
    'soap_version' => SOAP_1_1, 'stream_context' => $context,
    'cache_wsdl' => WSDL_CACHE_NONE, 'exceptions' => true,
]);
try {
    switch ($operation) {
        case 'hello':
            $result = $client->HelloWorld();
            break;
        case 'add':
            $result = $client->AddMessageKOVA(['nId' => $args[0], 'ePriority' => $args[1],
                                               'pwcMsg' => $args[2], 'pcLink' => $args[3]]);
            break;
        case 'remove':
            $result = $client->RemoveMessageKOVA($args[0]);
            break;
        case 'remove-all':
            $result = $client->RemoveAllMessagesKOVA();
            break;
        default:
            fwrite(STDERR, "unknown operation $operation\n");
            exit(2);
    }
    echo (is_object($result) ? $result->nReturnCode : $result), "\n";
} catch (SoapFault $fault) {
    echo "FAULT\t", $fault->faultcode, "\t", $fault->getMessage(), "\n";
    exit(1);
}
