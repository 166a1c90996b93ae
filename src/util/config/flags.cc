/*
 * Turns command-line text into typed values for declared flags and keeps the declarations in a
 * FlagSet. Each registration method writes the default into the bound field and stores a Flag
 * whose target points at that field. Later, SetFlagValues receives every occurrence given for one
 * flag and dispatches on the kind of target. It parses into a local value and writes the field
 * only once all of the input has parsed, then sets changed. SplitFlagList holds the comma and
 * quote rules that list and map flags share, and the helpers build error texts that name the flag
 * as --name.
 */
#include "util/config/flags.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace oxt::util {
namespace {

// Merges several lambdas into one visitor so std::visit picks the call by the pointer type held in
// a FlagTarget; a kind with no matching lambda makes the visit fail to compile.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
// Spelled out for compilers without aggregate deduction (clang before 17).
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Example: flag count with value "ten" gives: invalid argument "ten" for "--count" flag: not an
// integer.
std::string InvalidValue(const Flag& flag, std::string_view value,
                         std::string_view reason) {
  return "invalid argument \"" + std::string(value) + "\" for \"--" +
         flag.name + "\" flag: " + std::string(reason);
}

// Same message shape without the value, for map flags whose text may hold credentials.
std::string InvalidMapValue(const Flag& flag, std::string_view reason) {
  return "invalid argument for \"--" + flag.name + "\" flag: " +
         std::string(reason);
}

// std::from_chars reads base 10, skips no white space and takes no leading plus, so " 5" and "+5"
// are both rejected.
template <class Int>
Result<Int> ParseInt(const Flag& flag, const std::string& value) {
  Int out{};
  const char* end = value.data() + value.size();
  auto [ptr, ec] = std::from_chars(value.data(), end, out);
  // Catches empty input and trailing text: "1.5" parses as 1, but ptr stops at the dot, so it
  // fails as not an integer.
  if (value.empty() || ec == std::errc::invalid_argument || ptr != end) {
    return Fail(InvalidValue(flag, value, "not an integer"));
  }
  // Checked apart from the format errors so that "3000000000" for an int32 flag reports a range
  // error rather than a format error.
  if (ec == std::errc::result_out_of_range) {
    return Fail(InvalidValue(flag, value, "value out of range"));
  }
  return out;
}

// Only the six exact spellings in each table are accepted; "yes" or "TrUe" fail.
Result<bool> ParseBool(const Flag& flag, const std::string& value) {
  static const char* const kTrue[] = {"1", "t", "T", "true", "TRUE", "True"};
  static const char* const kFalse[] = {"0", "f", "F", "false", "FALSE", "False"};
  for (const char* t : kTrue) {
    if (value == t) return true;
  }
  for (const char* f : kFalse) {
    if (value == f) return false;
  }
  return Fail(InvalidValue(flag, value, "not a boolean"));
}

}  // namespace

// int64 flags show as "int", and booleans show an empty word so help prints the flag bare.
std::string Flag::TypeName() const {
  return std::visit(
      Overloaded{[](std::string*) { return std::string("string"); },
                 [](int32_t*) { return std::string("int32"); },
                 [](int64_t*) { return std::string("int"); },
                 [](bool*) { return std::string(); },
                 [](std::vector<std::string>*) { return std::string("strings"); },
                 [](std::map<std::string, std::string>*) {
                   return std::string("stringToString");
                 }},
      target);
}

// Scans once, item by item. An item that opens with a quote runs to its closing quote; inside it,
// "" yields one quote, and the closing quote must be followed by a comma or the end. Any other
// item runs to the next comma and may not contain a quote. White space is kept as given.
Result<std::vector<std::string>> SplitFlagList(std::string_view value) {
  std::vector<std::string> items;
  // Without this check the loop would push one empty item for empty input.
  if (value.empty()) return items;
  std::size_t i = 0;
  for (;;) {
    std::string item;
    if (i < value.size() && value[i] == '"') {
      ++i;
      bool closed = false;
      while (i < value.size()) {
        if (value[i] == '"') {
          if (i + 1 < value.size() && value[i + 1] == '"') {
            item += '"';
            i += 2;
            continue;
          }
          closed = true;
          ++i;
          break;
        }
        item += value[i++];
      }
      // Rejects an unclosed quote ("open) and text after a closing quote ("a"b).
      if (!closed || (i < value.size() && value[i] != ',')) {
        return Fail("extraneous or missing \" in quoted item",
                    ErrorKind::kValidation);
      }
    } else {
      while (i < value.size() && value[i] != ',') {
        if (value[i] == '"') {
          return Fail("bare \" in unquoted item", ErrorKind::kValidation);
        }
        item += value[i++];
      }
    }
    items.push_back(std::move(item));
    // A value ending in a comma passes this test once more after the comma is skipped, so "a,"
    // gives {"a", ""}.
    if (i >= value.size()) break;
    ++i;  // the comma
  }
  return items;
}

// With no occurrences, nothing is written and changed stays false. Every branch parses into a
// local value before it touches the target, so a failure leaves both the bound field and changed
// as they were.
Result<void> SetFlagValues(Flag& flag, const std::vector<std::string>& given) {
  if (given.empty()) return {};
  // Scalars parse only the last occurrence, so --count ten --count 5 sets 5 without ever rejecting
  // "ten".
  const std::string& last = given.back();
  Result<void> result = std::visit(
      Overloaded{
          [&](std::string* t) -> Result<void> {
            *t = last;
            return {};
          },
          [&](int32_t* t) -> Result<void> {
            auto v = ParseInt<int32_t>(flag, last);
            if (!v) return Fail(v.error());
            *t = *v;
            return {};
          },
          [&](int64_t* t) -> Result<void> {
            auto v = ParseInt<int64_t>(flag, last);
            if (!v) return Fail(v.error());
            *t = *v;
            return {};
          },
          [&](bool* t) -> Result<void> {
            auto v = ParseBool(flag, last);
            if (!v) return Fail(v.error());
            *t = *v;
            return {};
          },
          [&](std::vector<std::string>* t) -> Result<void> {
            // Built apart from the target, so the registered default is replaced rather than
            // extended: the default {"keep"} with the occurrences a,b and "c,d" gives
            // {"a","b","c,d"}.
            std::vector<std::string> all;
            for (const auto& g : given) {
              auto items = SplitFlagList(g);
              if (!items) return Fail(InvalidValue(flag, g, items.error().text));
              all.insert(all.end(), items->begin(), items->end());
            }
            *t = std::move(all);
            return {};
          },
          [&](std::map<std::string, std::string>* t) -> Result<void> {
            std::map<std::string, std::string> all;
            for (const auto& g : given) {
              auto items = SplitFlagList(g);
              // Map values may carry credentials (headers), so the message
              // names the bad item only, never the whole value.
              if (!items) return Fail(InvalidMapValue(flag, items.error().text));
              for (size_t i = 0; i < items->size(); ++i) {
                const std::string& item = (*items)[i];
                // Splits at the first '=', so "y=a=b" gives key y with value "a=b"; an empty key
                // or value passes.
                const auto eq = item.find('=');
                if (eq == std::string::npos) {
                  // Named by position: the item may be a whole credential
                  // ("Authorization: Bearer ...").
                  return Fail(InvalidMapValue(flag, "item " + std::to_string(i + 1) +
                                                        " must be formatted as key=value"));
                }
                // A later item overwrites an earlier one with the same key, across all
                // occurrences: x=1 and then x=2 leaves x=2.
                all[item.substr(0, eq)] = item.substr(eq + 1);
              }
            }
            *t = std::move(all);
            return {};
          }},
      flag.target);
  // Because changed is set only after a value was stored, Changed reports false for a rejected
  // value.
  if (!result) return result;
  flag.changed = true;
  return {};
}

// A second registration under the same name replaces the first in place and keeps its place in
// definition order. Callers use the returned reference at once, since a later push_back may move
// the elements.
Flag& FlagSet::Add(Flag f) {
  auto it = std::find_if(flags_.begin(), flags_.end(),
                         [&](const Flag& g) { return g.name == f.name; });
  if (it != flags_.end()) {
    *it = std::move(f);
    return *it;
  }
  flags_.push_back(std::move(f));
  return flags_.back();
}

void FlagSet::String(std::string* target, const std::string& name,
                     const std::string& shorthand, const std::string& def,
                     const std::string& help) {
  *target = def;
  // Set after Add because the brace list fills only the members up to target; default_value would
  // otherwise stay an empty string.
  Add({name, shorthand, help, def, target}).default_value = def;
}

void FlagSet::Int32(int32_t* target, const std::string& name,
                    const std::string& shorthand, int32_t def,
                    const std::string& help) {
  *target = def;
  Add({name, shorthand, help, std::to_string(def), target}).default_value = def;
}

void FlagSet::Int64(int64_t* target, const std::string& name,
                    const std::string& shorthand, int64_t def,
                    const std::string& help) {
  *target = def;
  Add({name, shorthand, help, std::to_string(def), target}).default_value = def;
}

void FlagSet::Bool(bool* target, const std::string& name,
                   const std::string& shorthand, bool def,
                   const std::string& help) {
  *target = def;
  // A false default shows no default text in help, and a true one shows "true".
  Add({name, shorthand, help, def ? "true" : "", target}).default_value = def;
}

void FlagSet::StringSlice(std::vector<std::string>* target,
                          const std::string& name, const std::string& shorthand,
                          const std::vector<std::string>& def,
                          const std::string& help) {
  *target = def;
  std::string text;
  // Defaults {"a","b"} show as "[a,b]", and an empty list shows nothing.
  for (const auto& d : def) text += (text.empty() ? "" : ",") + d;
  Add({name, shorthand, help, text.empty() ? "" : "[" + text + "]", target})
      .default_value = def;
}

void FlagSet::StringToString(std::map<std::string, std::string>* target,
                             const std::string& name,
                             const std::string& shorthand,
                             const std::map<std::string, std::string>& def,
                             const std::string& help) {
  *target = def;
  std::string text;
  // Map defaults show in key order; {{"d","1"}} shows as "[d=1]".
  for (const auto& [k, v] : def) text += (text.empty() ? "" : ",") + k + "=" + v;
  Add({name, shorthand, help, text.empty() ? "" : "[" + text + "]", target})
      .default_value = def;
}

// These setters do nothing for an unknown name, so each must follow the registration of its flag.
void FlagSet::MarkHidden(const std::string& name) {
  if (Flag* f = Lookup(name)) f->hidden = true;
}

void FlagSet::MarkRequired(const std::string& name) {
  if (Flag* f = Lookup(name)) f->required = true;
}

void FlagSet::SetChoices(const std::string& name, std::vector<std::string> values) {
  if (Flag* f = Lookup(name)) f->choices = std::move(values);
}

// An unregistered name counts as not changed.
bool FlagSet::Changed(const std::string& name) const {
  const Flag* f = Lookup(name);
  return f != nullptr && f->changed;
}

// A linear search that returns the first match; names are unique because Add replaces duplicates.
Flag* FlagSet::Lookup(const std::string& name) {
  for (auto& f : flags_) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

const Flag* FlagSet::Lookup(const std::string& name) const {
  for (const auto& f : flags_) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

}  // namespace oxt::util
