#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "base/error.h"

namespace oxt::util {

// The kinds of value a command-line flag can hold.
using FlagTarget =
    std::variant<std::string*, int32_t*, int64_t*, bool*,
                 std::vector<std::string>*, std::map<std::string, std::string>*>;

// A flag's value by kind, in the same order as FlagTarget.
using FlagValue =
    std::variant<std::string, int32_t, int64_t, bool, std::vector<std::string>,
                 std::map<std::string, std::string>>;

// One flag as a command declares it. The parser adapter reads these
// declarations; nothing here depends on the parser library.
struct Flag {
  std::string name;       // long name, without dashes
  std::string shorthand;  // one letter, or empty
  std::string help;
  std::string default_text;  // the default as shown in help ("" for none)
  FlagTarget target;
  bool hidden = false;
  bool required = false;
  bool changed = false;  // set by the parser when the flag was given
  // The values shell completion offers for the flag; the parser accepts
  // others too (checking them is the command's business).
  std::vector<std::string> choices = {};
  FlagValue default_value = std::string();  // what registration wrote

  bool IsBool() const { return std::holds_alternative<bool*>(target); }
  // List and map flags accumulate over repeated occurrences.
  bool IsRepeatable() const {
    return std::holds_alternative<std::vector<std::string>*>(target) ||
           std::holds_alternative<std::map<std::string, std::string>*>(target);
  }
  // The type word shown in help ("" for booleans).
  std::string TypeName() const;
};

// Stores the values given for `flag` on the command line (every occurrence,
// in order) into its target and marks it changed. Scalars keep the last
// occurrence; lists and maps replace the default with the items of all
// occurrences. Fails on a value that does not fit the flag's type.
Result<void> SetFlagValues(Flag& flag, const std::vector<std::string>& given);

// Splits a list flag's value at commas; an item in double quotes may hold
// commas, and "" inside it stands for one quote. An empty value is an empty
// list.
Result<std::vector<std::string>> SplitFlagList(std::string_view value);

// An ordered set of flag declarations bound to fields of an options record.
// Registering a flag writes its default into the bound field at once.
class FlagSet {
 public:
  void String(std::string* target, const std::string& name,
              const std::string& shorthand, const std::string& def,
              const std::string& help);
  void Int32(int32_t* target, const std::string& name,
             const std::string& shorthand, int32_t def, const std::string& help);
  void Int64(int64_t* target, const std::string& name,
             const std::string& shorthand, int64_t def, const std::string& help);
  void Bool(bool* target, const std::string& name, const std::string& shorthand,
            bool def, const std::string& help);
  // Comma-separated items; double-quoted items may hold commas; repeated
  // flags accumulate.
  void StringSlice(std::vector<std::string>* target, const std::string& name,
                   const std::string& shorthand,
                   const std::vector<std::string>& def, const std::string& help);
  // key=value pairs separated by commas; an item without "=" is an error.
  void StringToString(std::map<std::string, std::string>* target,
                      const std::string& name, const std::string& shorthand,
                      const std::map<std::string, std::string>& def,
                      const std::string& help);

  void MarkHidden(const std::string& name);
  void MarkRequired(const std::string& name);
  void SetChoices(const std::string& name, std::vector<std::string> values);

  // Help lists flags alphabetically unless sorting is switched off, in which
  // case they appear in definition order.
  void SetSortFlags(bool sort) { sort_ = sort; }
  bool SortFlags() const { return sort_; }

  // Whether the flag was given on the command line.
  bool Changed(const std::string& name) const;

  Flag* Lookup(const std::string& name);
  const Flag* Lookup(const std::string& name) const;
  std::vector<Flag>& flags() { return flags_; }
  const std::vector<Flag>& flags() const { return flags_; }

 private:
  Flag& Add(Flag f);

  std::vector<Flag> flags_;
  bool sort_ = true;
};

}  // namespace oxt::util
