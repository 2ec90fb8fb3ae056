// The namespace table the generated code expects, from the generated map.
#include "soapH.h"
#include "telecomm.nsmap"
