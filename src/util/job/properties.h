#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "base/error.h"

namespace oxt::util {

// Which environment variables a ${name} that is not a key of the file may
// read: any of them (a file of the user's own), or only HOME, USER and
// LOGNAME (a file fetched from elsewhere, which must not copy the user's
// secrets into the job); any other name is then an error.
enum class EnvFallback { kAny, kHarmlessOnly };

// A loaded key/value file in the common properties syntax, with every
// ${name} reference already replaced.
class Properties {
 public:
  // The value of `key`, or null when the file does not have it.
  const std::string* Find(std::string_view key) const;
  bool Contains(std::string_view key) const { return Find(key) != nullptr; }
  std::size_t size() const { return values_.size(); }
  const std::map<std::string, std::string, std::less<>>& values() const {
    return values_;
  }

 private:
  friend Result<Properties> ParseProperties(std::string_view text, EnvFallback env);
  std::map<std::string, std::string, std::less<>> values_;
};

// Limits of ${name} expansion: the depth of nested references, and the
// total size of expanded text (so that a few lines cannot expand to an
// unbounded amount of memory).
inline constexpr int kMaxExpansionDepth = 64;
inline constexpr std::size_t kMaxExpandedBytes = 16u << 20;

// Parses UTF-8 text:
// - one `key=value`, `key:value` or `key value` per logical line; blanks
//   (space, tab, form feed) before the key and around the separator are
//   skipped, trailing blanks of the value are kept;
// - lines starting with "#" or "!" are comments, empty lines are ignored;
// - a backslash at the end of a line continues it on the next line, whose
//   leading blanks are skipped;
// - escapes \t \n \r \f and \uXXXX; a backslash before any other character
//   stands for that character;
// - a repeated key keeps its last value;
// - ${name} in a value is replaced by the value of key `name`, else by the
//   environment variable `name` (empty when unset), recursively; `env`
//   limits which variables may be read.
// Fails with kParse on text that is not UTF-8, a malformed \u escape, an
// unclosed ${, a circular reference or references nested too deep.
Result<Properties> ParseProperties(std::string_view text,
                                   EnvFallback env = EnvFallback::kAny);

// Replaces every ${NAME} in `text` by the environment variable NAME (empty
// when unset). Fails with kParse on an unclosed ${.
Result<std::string> ExpandEnvReferences(std::string_view text);

}  // namespace oxt::util
