/* A library with a 1 KiB initial-exec thread-local block, as an extension
   module or a plugin may have: loaded with dlopen, it takes that much of the
   process's small surplus of static TLS. */
__attribute__((tls_model("initial-exec"))) __thread char tls_block_bytes[1024];

__attribute__((visibility("default"))) char* tls_block_touch(void) {
    tls_block_bytes[0] = 1;
    return tls_block_bytes;
}
