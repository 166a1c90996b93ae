// JSON parsing: nlohmann's tokenizer drives a SAX handler that builds our
// own Value directly, so the library's document type is never built and the
// number texts survive as written.

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "apicore/json/value.h"

namespace oxt::apicore::json {

namespace {

using Lib = nlohmann::json;

// Makes a library message fit for display: drops the "[json.exception...] "
// prefix and shows bytes outside printable ASCII (the library echoes the
// offending input) as \xNN.
std::string CleanMessage(std::string_view what) {
  if (!what.empty() && what.front() == '[') {
    const std::size_t close = what.find("] ");
    if (close != std::string_view::npos) what.remove_prefix(close + 2);
  }
  std::string out;
  out.reserve(what.size());
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : what) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c >= 0x7F) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += ch;
    }
  }
  return out;
}

class Builder {
 public:
  using number_integer_t = Lib::number_integer_t;
  using number_unsigned_t = Lib::number_unsigned_t;
  using number_float_t = Lib::number_float_t;
  using string_t = Lib::string_t;
  using binary_t = Lib::binary_t;

  Builder(std::size_t max_depth, std::size_t* error_byte)
      : max_depth_(max_depth), error_byte_(error_byte) {}

  bool null() { return Put(Value()); }
  bool boolean(bool b) { return Put(Value(b)); }
  // The tokenizer hands over integers already converted, but integer text in
  // JSON is canonical, so printing the value gives the text back.
  bool number_integer(number_integer_t n) {
    return Put(Value::RawNumber(std::to_string(n)));
  }
  bool number_unsigned(number_unsigned_t n) {
    return Put(Value::RawNumber(std::to_string(n)));
  }
  // Fractions, exponents and integers too large for 64 bits arrive with
  // their original text.
  bool number_float(number_float_t, const string_t& text) {
    return Put(Value::RawNumber(text));
  }
  bool string(string_t& s) { return Put(Value(std::move(s))); }
  bool binary(binary_t&) { return Fail("binary values are not JSON"); }

  bool start_object(std::size_t) { return Open(Value(Object())); }
  bool key(string_t& k) {
    keys_.back() = std::move(k);
    return true;
  }
  bool end_object() { return Close(); }
  bool start_array(std::size_t) { return Open(Value(Array())); }
  bool end_array() { return Close(); }

  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& ex) {
    if (error_byte_ != nullptr) *error_byte_ = position;
    return Fail(CleanMessage(ex.what()));
  }

  bool Fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return false;
  }

  const std::string& error() const { return error_; }
  Value& root() { return root_; }

 private:
  bool Open(Value container) {
    if (stack_.size() >= max_depth_) {
      return Fail("nesting deeper than " + std::to_string(max_depth_) +
                  " levels");
    }
    stack_.push_back(std::move(container));
    keys_.emplace_back();
    return true;
  }

  bool Close() {
    Value done = std::move(stack_.back());
    stack_.pop_back();
    keys_.pop_back();
    return Put(std::move(done));
  }

  bool Put(Value v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      return true;
    }
    Value& top = stack_.back();
    if (Array* a = top.IfArray()) {
      a->push_back(std::move(v));
    } else {
      top.AsObject().Set(std::move(keys_.back()), std::move(v));
    }
    return true;
  }

  std::size_t max_depth_;
  std::size_t* error_byte_;
  std::vector<Value> stack_;        // containers being filled
  std::vector<std::string> keys_;   // pending key per open container
  Value root_;
  std::string error_;
};

}  // namespace

Result<Value> Parse(std::string_view text, const ParseOptions& options) {
  Builder builder(options.max_depth, options.error_byte);
  bool ok = false;
  try {
    ok = Lib::sax_parse(text.begin(), text.end(), &builder,
                        Lib::input_format_t::json, /*strict=*/true);
  } catch (const std::exception& e) {
    builder.Fail(CleanMessage(e.what()));
  }
  if (!ok) {
    std::string message = builder.error();
    if (message.empty()) message = "invalid JSON";
    return Fail(std::move(message), ErrorKind::kParse);
  }
  return std::move(builder.root());
}

}  // namespace oxt::apicore::json
