/*
 * Prints the records' sizes and field offsets and the handle values as the
 * C header has them, one per line; each host language prints the same lines
 * from its own declarations and the test compares the two.
 */
#include <stddef.h>
#include <stdio.h>

#include "orbnet.h"

#define SIZE(record) printf("size %s %u\n", #record, (unsigned)sizeof(record))
#define OFFSET(record, field) printf("offset %s.%s %u\n", #record, #field, (unsigned)offsetof(record, field))
#define VALUE(name) printf("value %s %lld\n", #name, (long long)(intptr_t)(name))

int main(void) {
    SIZE(OrbNetAddr);
    OFFSET(OrbNetAddr, host);
    OFFSET(OrbNetAddr, port);
    SIZE(OrbNetSockAddr);
    OFFSET(OrbNetSockAddr, family);
    OFFSET(OrbNetSockAddr, port);
    OFFSET(OrbNetSockAddr, addr);
    OFFSET(OrbNetSockAddr, zero);
    SIZE(OrbNetEndpoint);
    OFFSET(OrbNetEndpoint, address);
    OFFSET(OrbNetEndpoint, socket);
    VALUE(ORBNET_FAILED);
    VALUE(ORBNET_TIMED_OUT);
    VALUE(ORBNET_INVALID);
    printf("value ORBNET_NO_SOCKET %lld\n", (long long)ORBNET_NO_SOCKET);
    return 0;
}
