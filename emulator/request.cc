/*
 * Provides helpers that every handler shares for reading a request and shaping an answer:
 * case-insensitive header lookup, percent-decoding, splitting a target into raw path and decoded
 * query, and building JSON and error replies. ErrorReply builds its body and hands it to
 * JsonReply, so every error answer is a JSON object with the same four members.
 */
#include "request.h"

#include <algorithm>

namespace oxt::emulator {
namespace {

// Folds ASCII only; bytes outside A to Z, including UTF-8 bytes, compare as they are.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Makes "Content-Type" and "content-type" the same HeaderMap key.
bool CaseInsensitiveLess::operator()(std::string_view a, std::string_view b) const {
  return std::lexicographical_compare(
      a.begin(), a.end(), b.begin(), b.end(),
      [](char x, char y) { return Lower(x) < Lower(y); });
}

std::optional<std::string> IncomingRequest::Header(std::string_view name) const {
  auto it = headers.find(std::string(name));
  if (it == headers.end()) return std::nullopt;
  return it->second;
}

std::string PercentDecode(std::string_view text, bool plus_as_space) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+' && plus_as_space) {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

ParsedTarget ParseTarget(std::string_view target) {
  ParsedTarget out;
  const size_t q = target.find('?');
  out.raw_path = std::string(target.substr(0, q));
  if (q == std::string_view::npos) return out;
  std::string_view rest = target.substr(q + 1);
  while (!rest.empty()) {
    const size_t amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    // Empty pairs from "&&" or a trailing "&" are skipped, and a pair without '=' yields an empty
    // value.
    if (pair.empty()) continue;
    const size_t eq = pair.find('=');
    // Key and value are decoded after splitting, so an encoded %3D or %26 stays inside them.
    std::string key = PercentDecode(pair.substr(0, eq), true);
    std::string value =
        eq == std::string_view::npos ? std::string() : PercentDecode(pair.substr(eq + 1), true);
    // emplace does nothing for a key that is already present, which keeps the first value of a
    // repeated key.
    out.query.emplace(std::move(key), std::move(value));
  }
  return out;
}

Reply JsonReply(int status, const json::Object& body) {
  Reply r;
  r.status = status;
  r.body = json::Write(json::Value(body));
  return r;
}

Reply ErrorReply(int status, const std::string& request_id, std::string_view code,
                 std::string_view message) {
  json::Object body;
  body.Set("RequestId", request_id);
  body.Set("HostId", "oxt-emulator");
  body.Set("Code", code);
  body.Set("Message", message);
  return JsonReply(status, body);
}

}  // namespace oxt::emulator
