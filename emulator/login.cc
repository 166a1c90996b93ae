/*
 * Implements the emulator's two login paths over one user map. ParseUsers turns the users JSON
 * into that map, which LoginDesk keeps in its settings. ServiceLogin reads a JSON body. ProxyLogin
 * reads a form body whose password is base64 of an RSA PKCS#1 ciphertext, decodes it and decrypts
 * it with RsaPkcs1Decrypt. Both then call Check to match name and password. On success they fill
 * the body with the user's key pair and set issued to (id, secret); every refusal leaves issued
 * empty.
 */
#include "login.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>

#include "apicore/sign/base64.h"
#include "request.h"

namespace oxt::emulator {
namespace {

namespace json = apicore::json;

// Both paths answer an unknown user and a wrong password with this same text, so a refusal does
// not reveal which of the two failed.
constexpr const char* kRefused = "user name or password is wrong";

// Absent keys and non-string values both come back as an empty string, so callers treat empty as
// missing; for example {"Password": 5} yields "".
std::string Member(const json::Object& o, std::string_view key) {
  const json::Value* v = o.Find(key);
  const std::string* s = v ? v->IfString() : nullptr;
  return s ? *s : std::string();
}

}  // namespace

Result<std::map<std::string, LoginUser>> ParseUsers(std::string_view json_text) {
  auto parsed = json::Parse(json_text);
  if (!parsed || !parsed->IsObject()) {
    return Fail("the users file must hold a JSON object of user names", ErrorKind::kParse);
  }
  std::map<std::string, LoginUser> users;
  // A member whose value is not an object leaves u with empty fields, so it fails the check below;
  // for example {"alice": "p"} rejects the whole file.
  for (const json::Member& m : parsed->AsObject()) {
    const json::Object* o = m.value.IfObject();
    LoginUser u;
    if (o != nullptr) {
      u.password = Member(*o, "Password");
      u.access_key_id = Member(*o, "AccessKeyId");
      u.access_key_secret = Member(*o, "AccessKeySecret");
    }
    // One incomplete user fails the whole file, and no partial map is returned.
    if (m.key.empty() || u.password.empty() || u.access_key_id.empty() ||
        u.access_key_secret.empty()) {
      return Fail("users file: each user needs a name and non-empty Password, AccessKeyId "
                  "and AccessKeySecret texts",
                  ErrorKind::kParse);
    }
    // If the parsed object yields the same name twice, the later entry replaces the earlier one.
    users[m.key] = std::move(u);
  }
  return users;
}

Result<std::string> RsaPkcs1Decrypt(const std::string& pem, std::string_view cipher) {
  // The unique_ptr deleters free the BIO, key and context on every return path, including each
  // early Fail.
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr,
      &EVP_PKEY_free);
  if (!key) return Fail("the login key is not a PEM private key");
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
      EVP_PKEY_CTX_new(key.get(), nullptr), &EVP_PKEY_CTX_free);
  const auto* in = reinterpret_cast<const unsigned char*>(cipher.data());
  size_t len = 0;
  // EVP_PKEY_decrypt is called twice. This first call has a null output, so it only writes into
  // len an upper bound for the plaintext size.
  if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
      EVP_PKEY_decrypt(ctx.get(), nullptr, &len, in, cipher.size()) != 1) {
    return Fail("the password could not be decrypted");
  }
  std::string out(len, '\0');
  // The second call writes the plaintext and sets len to its real length. The resize then trims
  // the buffer: with a 2048-bit key the bound is 256 bytes, and "pa55 word" trims it to 9.
  if (EVP_PKEY_decrypt(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len, in,
                       cipher.size()) != 1) {
    return Fail("the password could not be decrypted");
  }
  out.resize(len);
  return out;
}

// Needs an exact name match and then an exact password match. The returned pointer points into
// settings_.users, which no const method here changes.
const LoginUser* LoginDesk::Check(const std::string& user_name,
                                  const std::string& password) const {
  auto it = settings_.users.find(user_name);
  if (it == settings_.users.end() || it->second.password != password) return nullptr;
  return &it->second;
}

LoginAnswer LoginDesk::ServiceLogin(std::string_view body) const {
  auto parsed = json::Parse(body);
  const json::Object* o = parsed ? parsed->IfObject() : nullptr;
  const std::string user_name = o ? Member(*o, "username") : std::string();
  // A body that is not a JSON object gives a null user. A missing "password" is compared as "",
  // which no user built by ParseUsers can have.
  const LoginUser* user = o ? Check(user_name, Member(*o, "password")) : nullptr;
  LoginAnswer answer;
  // A refusal keeps status 200. success is the text "false", not a JSON boolean.
  if (user == nullptr) {
    answer.body.Set("success", "false");
    answer.body.Set("msg", kRefused);
    return answer;
  }
  answer.body.Set("success", "true");
  answer.body.Set("UserName", user_name);
  answer.body.Set("AccessId", user->access_key_id);
  answer.body.Set("AccessKey", user->access_key_secret);
  answer.body.Set("msg", "");
  answer.issued.emplace(user->access_key_id, user->access_key_secret);
  return answer;
}

LoginAnswer LoginDesk::ProxyLogin(std::string_view form_body) const {
  // The "/?" prefix lets ParseTarget read the form body as the query part of a target, so each
  // form field becomes a query entry.
  const ParsedTarget form = ParseTarget("/?" + std::string(form_body));
  // Returns nullopt for an absent key, so an absent field and an empty field can be told apart;
  // both are refused below.
  auto field = [&form](const char* key) -> std::optional<std::string> {
    auto it = form.query.find(key);
    if (it == form.query.end()) return std::nullopt;
    return it->second;
  };
  const auto user_name = field("userName");
  const auto encrypted = field("password");
  LoginAnswer answer;
  // Only a missing or empty field gets status 400. Every later refusal keeps 200 and puts its
  // reason in Message.
  if (!user_name || user_name->empty() || !encrypted || encrypted->empty()) {
    answer.status = 400;
    answer.body.Set("Message", "userName and password are required");
    return answer;
  }
  auto cipher = apicore::sign::Base64Decode(*encrypted);
  // The base64 check comes first, so text that is not base64 is reported as such even without a
  // key. Valid base64 with an empty proxy_private_key_pem keeps this no-key failure.
  Result<std::string> password = Fail("the login proxy has no key");
  if (!cipher) {
    password = Fail("the password is not base64 text");
  } else if (!settings_.proxy_private_key_pem.empty()) {
    password = RsaPkcs1Decrypt(settings_.proxy_private_key_pem, *cipher);
  }
  if (!password) {
    // The decode or decrypt failure text goes to the client as Message, and nothing is issued.
    answer.body.Set("Message", password.error().text);
    return answer;
  }
  const LoginUser* user = Check(*user_name, *password);
  if (user == nullptr) {
    answer.body.Set("Message", kRefused);
    return answer;
  }
  answer.body.Set("Id", std::int64_t{1});
  answer.body.Set("GmtCreate", "2026-01-01T00:00:00Z");
  answer.body.Set("GmtModified", "2026-01-01T00:00:00Z");
  // The Uuid is derived from the name, for example "oxt-emulator-user-alice".
  answer.body.Set("Uuid", "oxt-emulator-user-" + *user_name);
  answer.body.Set("Name", *user_name);
  answer.body.Set("Type", "user");
  answer.body.Set("AccessId", user->access_key_id);
  answer.body.Set("AccessKey", user->access_key_secret);
  answer.body.Set("Message", "");
  answer.issued.emplace(user->access_key_id, user->access_key_secret);
  return answer;
}

}  // namespace oxt::emulator
