/*
 * Prints the records' sizes, their fields' offsets and sizes and the handle
 * values as the C header has them, one per line; each host language prints
 * the same lines from its own declarations and the test compares the two.
 */
#include <stddef.h>
#include <stdio.h>

#include "orbnet.h"

#define SIZE(record) printf("size %s %u\n", #record, (unsigned)sizeof(record))
#define FIELD(record, field)                                                      \
    printf("offset %s.%s %u\nsize %s.%s %u\n", #record, #field,                  \
           (unsigned)offsetof(record, field), #record, #field,                    \
           (unsigned)sizeof(((record*)0)->field))
#define VALUE(name) printf("value %s %lld\n", #name, (long long)(intptr_t)(name))

int main(void) {
    SIZE(OrbNetAddr);
    FIELD(OrbNetAddr, host);
    FIELD(OrbNetAddr, port);
    SIZE(OrbNetSockAddr);
    FIELD(OrbNetSockAddr, family);
    FIELD(OrbNetSockAddr, port);
    FIELD(OrbNetSockAddr, addr);
    FIELD(OrbNetSockAddr, zero);
    SIZE(OrbNetEndpoint);
    FIELD(OrbNetEndpoint, address);
    FIELD(OrbNetEndpoint, socket);
    VALUE(ORBNET_FAILED);
    VALUE(ORBNET_TIMED_OUT);
    VALUE(ORBNET_INVALID);
    printf("value ORBNET_NO_SOCKET %lld\n", (long long)ORBNET_NO_SOCKET);
    return 0;
}
