// OpenSSL opened on first use. Every OpenSSL function the program calls is
// defined here as a one-instruction trampoline that jumps through a slot;
// LoadLibCrypto and LoadLibSsl open Debian's shared libraries and fill the
// slots. Until then a slot leads to a stop with a message, so a call that
// skipped the load fails loudly instead of doing something else.
//
// The lists below name every function the program uses: a new one shows up
// as an undefined reference when the editions are linked, and belongs in
// the list of its library.
#include <dlfcn.h>
#include <openssl/opensslv.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "base/openssl/openssl_library.h"

#define OXT_LIBCRYPTO_FUNCTIONS(X)                                                    \
  X(BIO_ctrl) X(BIO_ctrl_pending) X(BIO_free) X(BIO_new_bio_pair) X(BIO_new_mem_buf) \
  X(BIO_read) X(BIO_write)                                                          \
  X(ERR_clear_error) X(ERR_get_error) X(ERR_reason_error_string)                    \
  X(EVP_Digest) X(EVP_DigestSign) X(EVP_DigestSignInit)                             \
  X(EVP_MAC_CTX_dup) X(EVP_MAC_CTX_free) X(EVP_MAC_CTX_new) X(EVP_MAC_CTX_set_params) \
  X(EVP_MAC_fetch) X(EVP_MAC_final) X(EVP_MAC_free) X(EVP_MAC_init) X(EVP_MAC_update) \
  X(EVP_MD_CTX_free) X(EVP_MD_CTX_new) X(EVP_MD_fetch) X(EVP_PKCS82PKEY)            \
  X(EVP_PKEY_CTX_free) X(EVP_PKEY_CTX_new) X(EVP_PKEY_CTX_set_rsa_padding)           \
  X(EVP_PKEY_encrypt) X(EVP_PKEY_encrypt_init) X(EVP_PKEY_free) X(EVP_PKEY_get_base_id) \
  X(MD5_Final) X(MD5_Init) X(MD5_Update) X(SHA1_Final) X(SHA1_Init) X(SHA1_Update)    \
  X(OPENSSL_cleanse) X(OSSL_PARAM_construct_end) X(OSSL_PARAM_construct_utf8_string) \
  X(PEM_read_bio_PrivateKey) X(PEM_read_bio_X509) X(PKCS8_PRIV_KEY_INFO_free)         \
  X(RAND_bytes) X(X509_VERIFY_PARAM_set1_ip_asc) X(X509_check_private_key)           \
  X(X509_free) X(X509_verify_cert_error_string) X(d2i_PKCS8_PRIV_KEY_INFO) X(d2i_PUBKEY)

#define OXT_LIBSSL_FUNCTIONS(X)                                                        \
  X(SSL_CTX_ctrl) X(SSL_CTX_free) X(SSL_CTX_get_default_passwd_cb_userdata)            \
  X(SSL_CTX_get_ex_data) X(SSL_CTX_get_verify_callback) X(SSL_CTX_new)                 \
  X(SSL_CTX_set_default_passwd_cb_userdata) X(SSL_CTX_set_default_verify_paths)        \
  X(SSL_CTX_set_ex_data) X(SSL_CTX_set_options) X(SSL_CTX_set_verify) X(SSL_accept)    \
  X(SSL_connect) X(SSL_ctrl) X(SSL_free) X(SSL_get0_param) X(SSL_get_error)            \
  X(SSL_get_ex_data) X(SSL_get_shutdown) X(SSL_get_verify_result) X(SSL_new)           \
  X(SSL_read) X(SSL_set1_host) X(SSL_set_bio) X(SSL_set_ex_data) X(SSL_shutdown)       \
  X(SSL_write) X(TLS_client_method) X(TLS_method) X(TLS_server_method)

extern "C" {

// Where a slot leads before its library is loaded.
[[noreturn]] __attribute__((visibility("hidden"))) void oxt_openssl_not_loaded() {
  static const char kMessage[] = "oxt: internal error: OpenSSL called before it was loaded\n";
  (void)!::write(2, kMessage, sizeof kMessage - 1);
  ::_exit(70);
}

#define OXT_SLOT(name)                                             \
  __attribute__((used, visibility("hidden"))) void* oxt_slot_##name = \
      reinterpret_cast<void*>(&oxt_openssl_not_loaded);
OXT_LIBCRYPTO_FUNCTIONS(OXT_SLOT)
OXT_LIBSSL_FUNCTIONS(OXT_SLOT)

}  // extern "C"

// The trampolines: hidden, so that the libraries loaded later (libcurl's
// own libssl among them) never bind to them instead of OpenSSL's.
#if defined(__x86_64__)
#if defined(__CET__)
#define OXT_LANDING "endbr64\n"
#else
#define OXT_LANDING ""
#endif
#define OXT_TRAMPOLINE(name)                                                      \
  asm(".text\n.p2align 4\n.globl " #name "\n.hidden " #name "\n.type " #name    \
      ", @function\n" #name ":\n" OXT_LANDING "jmp *oxt_slot_" #name "(%rip)\n" \
      ".size " #name ", .-" #name "\n");
#elif defined(__aarch64__)
#define OXT_TRAMPOLINE(name)                                                          \
  asm(".text\n.p2align 2\n.globl " #name "\n.hidden " #name "\n.type " #name        \
      ", %function\n" #name ":\nadrp x16, oxt_slot_" #name "\n"                     \
      "ldr x16, [x16, :lo12:oxt_slot_" #name "]\nbr x16\n.size " #name ", .-" #name \
      "\n");
#else
#error "OpenSSL trampolines exist for x86-64 and AArch64 only; link OpenSSL directly"
#endif
OXT_LIBCRYPTO_FUNCTIONS(OXT_TRAMPOLINE)
OXT_LIBSSL_FUNCTIONS(OXT_TRAMPOLINE)

namespace oxt::base {
namespace {

#define OXT_TEXT(x) #x
#define OXT_VALUE_TEXT(x) OXT_TEXT(x)
// The shared libraries of the OpenSSL the program was built against.
constexpr const char* kLibCrypto = "libcrypto.so." OXT_VALUE_TEXT(OPENSSL_VERSION_MAJOR);
constexpr const char* kLibSsl = "libssl.so." OXT_VALUE_TEXT(OPENSSL_VERSION_MAJOR);

struct Entry {
  const char* name;
  void** slot;
};
#define OXT_ENTRY(name) Entry{#name, &oxt_slot_##name},
constexpr Entry kCryptoEntries[] = {OXT_LIBCRYPTO_FUNCTIONS(OXT_ENTRY)};
constexpr Entry kSslEntries[] = {OXT_LIBSSL_FUNCTIONS(OXT_ENTRY)};

// Opens `file` and fills the slots of `entries`; "" on success, else why not.
// A slot is filled only once every function of the library was found.
template <size_t N>
std::string Open(const char* file, const Entry (&entries)[N]) {
  void* lib = ::dlopen(file, RTLD_LAZY | RTLD_LOCAL);
  if (lib == nullptr) {
    const char* why = ::dlerror();
    return std::string("cannot load ") + (why != nullptr ? why : file);
  }
  void* found[N];
  for (size_t i = 0; i < N; ++i) {
    found[i] = ::dlsym(lib, entries[i].name);
    if (found[i] == nullptr) {
      return std::string("cannot load ") + file + ": it has no " + entries[i].name;
    }
  }
  for (size_t i = 0; i < N; ++i) *entries[i].slot = found[i];
  return {};
}

Result<void> Outcome(const std::string& error) {
  if (error.empty()) return {};
  return Fail(error, ErrorKind::kTransport);
}

}  // namespace

Result<void> LoadLibCrypto() {
  static std::once_flag once;
  static std::string error;
  std::call_once(once, [] { error = Open(kLibCrypto, kCryptoEntries); });
  return Outcome(error);
}

Result<void> LoadLibSsl() {
  if (auto crypto = LoadLibCrypto(); !crypto) return crypto;
  static std::once_flag once;
  static std::string error;
  std::call_once(once, [] { error = Open(kLibSsl, kSslEntries); });
  return Outcome(error);
}

}  // namespace oxt::base
