#pragma once

#include "base/error.h"

namespace oxt::base {

// OpenSSL is opened when first needed. The editions do not load it at
// start-up: a command that signs nothing and opens no TLS connection never
// pays for it, and one that does shares the copy libcurl loads anyway. Call
// the matching function before calling into OpenSSL; both are cheap after
// the first call and safe from any thread. In builds that link OpenSSL
// directly they do nothing.

// Makes libcrypto's functions callable.
Result<void> LoadLibCrypto();

// Makes libssl's (and libcrypto's) functions callable.
Result<void> LoadLibSsl();

}  // namespace oxt::base
