#include "oxt_cli/biz/pipeline/plain_scalar.h"

#include <re2/re2.h>

namespace oxt::pipeline::detail {

bool PlainReadsAsString(std::string_view text) {
  // The union of the YAML 1.1 type repository and the 1.2 core schema, so
  // that no reader on the other side takes a quoted-worthy string as
  // another type. Erring towards quoting is harmless.
  static const RE2 kOtherType(
      "~|null|Null|NULL"
      "|y|Y|yes|Yes|YES|n|N|no|No|NO|true|True|TRUE|false|False|FALSE"
      "|on|On|ON|off|Off|OFF"
      // integers: binary, octal, decimal, hexadecimal, base 60
      "|[-+]?0b[01_]+|[-+]?0o?[0-7_]+|[-+]?(?:0|[1-9][0-9_]*)"
      "|[-+]?0x[0-9a-fA-F_]+|[-+]?[0-9][0-9_]*(?::[0-5]?[0-9])+"
      // floats: fixed, exponent, base 60, infinities, not-a-number
      "|[-+]?(?:[0-9][0-9_]*)?\\.[0-9_]*(?:[eE][-+]?[0-9]+)?"
      "|[-+]?[0-9][0-9_]*[eE][-+]?[0-9]+"
      "|[-+]?[0-9][0-9_]*(?::[0-5]?[0-9])+\\.[0-9_]*"
      "|[-+]?\\.(?:inf|Inf|INF)|\\.(?:nan|NaN|NAN)"
      // dates and times
      "|[0-9]{4}-[0-9]{1,2}-[0-9]{1,2}(?:[Tt ].*)?"
      // merge and value keys
      "|<<|=",
      RE2::Quiet);
  if (text.empty()) return false;
  return !RE2::FullMatch(text, kOtherType);
}

}  // namespace oxt::pipeline::detail
