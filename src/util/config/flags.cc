#include "util/config/flags.h"

#include <algorithm>

namespace oxt::util {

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
  Add({name, shorthand, help, def, target});
}

void FlagSet::Int32(int32_t* target, const std::string& name,
                    const std::string& shorthand, int32_t def,
                    const std::string& help) {
  *target = def;
  Add({name, shorthand, help, std::to_string(def), target});
}

void FlagSet::Int64(int64_t* target, const std::string& name,
                    const std::string& shorthand, int64_t def,
                    const std::string& help) {
  *target = def;
  Add({name, shorthand, help, std::to_string(def), target});
}

void FlagSet::Bool(bool* target, const std::string& name,
                   const std::string& shorthand, bool def,
                   const std::string& help) {
  *target = def;
  Add({name, shorthand, help, def ? "true" : "", target});
}

void FlagSet::StringSlice(std::vector<std::string>* target,
                          const std::string& name, const std::string& shorthand,
                          const std::vector<std::string>& def,
                          const std::string& help) {
  *target = def;
  std::string text;
  for (const auto& d : def) text += (text.empty() ? "" : ",") + d;
  Add({name, shorthand, help, text.empty() ? "" : "[" + text + "]", target});
}

void FlagSet::StringToString(std::map<std::string, std::string>* target,
                             const std::string& name,
                             const std::string& shorthand,
                             const std::map<std::string, std::string>& def,
                             const std::string& help) {
  *target = def;
  std::string text;
  for (const auto& [k, v] : def) text += (text.empty() ? "" : ",") + k + "=" + v;
  Add({name, shorthand, help, text.empty() ? "" : "[" + text + "]", target});
}

void FlagSet::MarkHidden(const std::string& name) {
  if (Flag* f = Lookup(name)) f->hidden = true;
}

void FlagSet::MarkRequired(const std::string& name) {
  if (Flag* f = Lookup(name)) f->required = true;
}

bool FlagSet::Changed(const std::string& name) const {
  const Flag* f = Lookup(name);
  return f != nullptr && f->changed;
}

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
