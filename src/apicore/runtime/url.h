#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "apicore/sign/encode.h"
#include "base/error.h"

namespace oxt::apicore {

// The parts of an absolute URL that the runtime needs: scheme, optional
// user information (percent-decoded), host and port. `host` keeps the
// brackets of an IPv6 literal.
struct Url {
  std::string scheme;  // lower-cased
  std::optional<std::string> user;
  std::optional<std::string> password;
  std::string host;
  std::string port;  // empty when not given
  std::string rest;  // path, query and fragment as written

  // host[:port]
  std::string HostPort() const { return port.empty() ? host : host + ":" + port; }
};

// Parses scheme://[user[:password]@]host[:port][/path][?query]. Fails with
// kParse on a missing scheme or host, a bad port, a bad escape or control
// characters. The error text never contains the password.
Result<Url> ParseUrl(std::string_view text);

// Form escaping: letters, digits and - _ . ~ are kept, space becomes +,
// every other byte %XX with upper-case hex digits.
using sign::FormEscape;

// The URL with its user information and every non-empty query value
// replaced by "***", fit for error texts and traces.
std::string RedactUrl(std::string_view url);

}  // namespace oxt::apicore
