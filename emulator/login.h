#pragma once

// Account logins the emulator accepts: the service's Login operation and
// the login proxy's form POST, both answered from a list of users given to
// the emulator. A successful login issues the user's key pair, which the
// service then accepts for signed calls.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "apicore/json/value.h"
#include "base/error.h"

namespace oxt::emulator {

struct LoginUser {
  std::string password;
  std::string access_key_id;  // the pair a login issues
  std::string access_key_secret;
};

struct LoginSettings {
  std::map<std::string, LoginUser> users;  // by user name
  // The login proxy's private key (PEM, PKCS#8), which decrypts the
  // passwords sent to it; empty: the proxy refuses every login.
  std::string proxy_private_key_pem;
};

// Users from a JSON object mapping each user name to
// {"Password": ..., "AccessKeyId": ..., "AccessKeySecret": ...}.
Result<std::map<std::string, LoginUser>> ParseUsers(std::string_view json_text);

// RSA PKCS#1 v1.5 decryption of `cipher` with the PEM private key `pem`.
Result<std::string> RsaPkcs1Decrypt(const std::string& pem, std::string_view cipher);

// What a login answers, and the key pair it issued (id, secret), if any.
struct LoginAnswer {
  int status = 200;
  apicore::json::Object body;
  std::optional<std::pair<std::string, std::string>> issued;
};

class LoginDesk {
 public:
  explicit LoginDesk(LoginSettings settings) : settings_(std::move(settings)) {}

  // The service's Login: a JSON body with "username" and "password";
  // answers "success", "UserName", "AccessId", "AccessKey" and "msg". A
  // refused login answers success "false" and no keys.
  LoginAnswer ServiceLogin(std::string_view body) const;
  // The login proxy: a form body with userName, password (base64 of the
  // RSA-encrypted password) and method; answers the session record, whose
  // "Message" says why a login was refused. A body without userName or
  // password gets status 400.
  LoginAnswer ProxyLogin(std::string_view form_body) const;

 private:
  // The user whose name and password these are.
  const LoginUser* Check(const std::string& user_name, const std::string& password) const;

  LoginSettings settings_;
};

}  // namespace oxt::emulator
