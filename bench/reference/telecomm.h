// The "urn:telecomm" contract as a gSOAP interface header, for the
// reference server only: soapcpp2 turns it into serializers and a serve
// loop inside the build directory.  Nothing generated is committed.
//gsoap ns service name: telecomm
//gsoap ns service namespace: urn:telecomm
//gsoap ns service style: rpc
//gsoap ns service encoding: encoded

enum ns__eKOVAPriority {
    ns__eLow = 0,
    ns__eMedium = 1,
    ns__eHigh = 2,
    ns__eMediumHigh = 3,
    ns__eBarometer = 4
};

struct ns__sKOVAMessage {
    unsigned int nId;
    enum ns__eKOVAPriority ePriority;
    wchar_t* pwcMsg;
    char* pcLink;
};

int ns__HelloWorld(int& nReturnCode);
int ns__AddMessageKOVA(struct ns__sKOVAMessage* pMsg, int& nReturnCode);
int ns__RemoveMessageKOVA(unsigned int nMsgId, int& nReturnCode);
int ns__RemoveAllMessagesKOVA(int& nReturnCode);
