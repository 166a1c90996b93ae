#include "apicore/runtime/url.h"

#include <algorithm>
#include <cctype>

#include "base/text.h"

namespace oxt::apicore {
namespace {

std::optional<std::string> PercentDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out.push_back(s[i]);
      continue;
    }
    if (i + 2 >= s.size()) return std::nullopt;
    int hi = base::HexValue(s[i + 1]);
    int lo = base::HexValue(s[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return out;
}

std::unexpected<Error> ParseError(std::string_view text, std::string_view why) {
  return Fail("parse \"" + RedactUrl(text) + "\": " + std::string(why),
              ErrorKind::kParse);
}

}  // namespace

Result<Url> ParseUrl(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f || c == ' ') {
      return ParseError(text, "invalid character in URL");
    }
  }
  size_t sep = text.find("://");
  if (sep == std::string_view::npos || sep == 0) {
    return ParseError(text, "missing protocol scheme");
  }
  Url url;
  for (size_t i = 0; i < sep; ++i) {
    char c = text[i];
    bool ok = std::isalpha(static_cast<unsigned char>(c)) ||
              (i > 0 && (std::isdigit(static_cast<unsigned char>(c)) ||
                         c == '+' || c == '-' || c == '.'));
    if (!ok) return ParseError(text, "invalid protocol scheme");
  }
  url.scheme = base::ToLower(text.substr(0, sep));
  std::string_view after = text.substr(sep + 3);
  size_t end = after.find_first_of("/?#");
  std::string_view authority = after.substr(0, end);
  url.rest = end == std::string_view::npos ? "" : std::string(after.substr(end));

  if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
    std::string_view info = authority.substr(0, at);
    authority = authority.substr(at + 1);
    size_t colon = info.find(':');
    auto user = PercentDecode(info.substr(0, colon));
    if (!user) return ParseError(text, "invalid user information");
    url.user = *user;
    if (colon != std::string_view::npos) {
      auto password = PercentDecode(info.substr(colon + 1));
      if (!password) return ParseError(text, "invalid user information");
      url.password = *password;
    }
  }

  std::string_view port;
  if (!authority.empty() && authority.front() == '[') {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) {
      return ParseError(text, "missing ']' in host");
    }
    url.host = std::string(authority.substr(0, close + 1));
    std::string_view tail = authority.substr(close + 1);
    if (!tail.empty()) {
      if (tail.front() != ':') return ParseError(text, "invalid port");
      port = tail.substr(1);
    }
  } else {
    size_t colon = authority.rfind(':');
    url.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
  }
  if (url.host.empty()) return ParseError(text, "missing host");
  if (!std::all_of(port.begin(), port.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
      }) ||
      port.size() > 5) {
    return ParseError(text, "invalid port \"" + std::string(port) + "\"");
  }
  url.port = std::string(port);
  return url;
}

std::string RedactUrl(std::string_view url) {
  std::string out(url);
  // The whole user information: a user name can be a token too.
  size_t sep = out.find("://");
  if (sep != std::string::npos) {
    size_t start = sep + 3;
    size_t end = out.find_first_of("/?#", start);
    if (end == std::string::npos) end = out.size();
    size_t at = out.rfind('@', end);
    if (at != std::string::npos && at >= start) out.replace(start, at - start, "***");
  }
  // Every query value: any of them may carry a credential.
  size_t q = out.find('?');
  if (q == std::string::npos) return out;
  size_t pos = q + 1;
  while (pos <= out.size()) {
    size_t amp = out.find_first_of("&#", pos);
    if (amp == std::string::npos) amp = out.size();
    size_t eq = out.find('=', pos);
    if (eq != std::string::npos && eq < amp && amp > eq + 1) {
      out.replace(eq + 1, amp - eq - 1, "***");
      amp = eq + 4;
    }
    if (amp >= out.size() || out[amp] == '#') break;
    pos = amp + 1;
  }
  return out;
}

}  // namespace oxt::apicore
