// OpenSSL linked into the program: nothing to open.
#include "base/openssl/openssl_library.h"

namespace oxt::base {

Result<void> LoadLibCrypto() { return {}; }
Result<void> LoadLibSsl() { return {}; }

}  // namespace oxt::base
