#include "apicore/sign/flatten.h"

namespace oxt::apicore::sign {
namespace {

constexpr json::WriteOptions kSortedJson{.indent = {},
                                         .sort_keys = true,
                                         .escape_html = true};

// Text of a scalar or nested list as written inside a flattened name.
void AppendText(std::string& out, const json::Value& v) {
  switch (v.type()) {
    case json::Type::kString:
      out.append(v.AsString());
      return;
    case json::Type::kNumber:
      out.append(v.NumberTextOf());
      return;
    case json::Type::kBool:
      out.append(v.AsBool() ? "true" : "false");
      return;
    case json::Type::kArray: {
      out.push_back('[');
      bool first = true;
      for (const json::Value& e : v.AsArray()) {
        if (!first) out.push_back(' ');
        first = false;
        AppendText(out, e);
      }
      out.push_back(']');
      return;
    }
    case json::Type::kNull:
    case json::Type::kObject:
      json::AppendTo(out, v, kSortedJson);
      return;
  }
}

// Writes `v` under the name held in `name`; `name` is used as a scratch
// buffer and restored before returning.
void Flatten(StringMap& out, std::string& name, const json::Value& v) {
  const size_t len = name.size();
  if (const json::Object* obj = v.IfObject()) {
    for (const json::Member& m : *obj) {
      name.push_back('.');
      name.append(m.key);
      Flatten(out, name, m.value);
      name.resize(len);
    }
    return;
  }
  if (const json::Array* arr = v.IfArray()) {
    size_t i = 0;
    for (const json::Value& e : *arr) {
      ++i;
      if (e.IsNull()) continue;
      name.push_back('.');
      name.append(std::to_string(i));
      if (e.IsObject()) {
        Flatten(out, name, e);
      } else {
        std::string text;
        AppendText(text, e);
        out.insert_or_assign(name, std::move(text));
      }
      name.resize(len);
    }
    return;
  }
  if (v.IsNull()) return;
  std::string text;
  AppendText(text, v);
  out.insert_or_assign(name, std::move(text));
}

void JoinElements(std::string& out, const json::Value& v, char sep) {
  auto append_one = [&out](const json::Value& e) {
    if (const std::string* s = e.IfString()) {
      out.append(*s);
    } else {
      json::AppendTo(out, e, kSortedJson);
    }
  };
  const json::Array* arr = v.IfArray();
  if (arr == nullptr) {
    append_one(v);
    return;
  }
  bool first = true;
  for (const json::Value& e : *arr) {
    if (!first) out.push_back(sep);
    first = false;
    append_one(e);
  }
}

}  // namespace

StringMap Query(const json::Value& map) {
  StringMap out;
  const json::Object* obj = map.IfObject();
  if (obj == nullptr) return out;
  std::string name;
  for (const json::Member& m : *obj) {
    name.assign(m.key);
    Flatten(out, name, m.value);
  }
  return out;
}

StringMap Query(const std::map<std::string, json::Value>& map) {
  StringMap out;
  std::string name;
  for (const auto& [key, value] : map) {
    name.assign(key);
    Flatten(out, name, value);
  }
  return out;
}

std::string ToForm(const json::Value& map) { return FormEncode(Query(map)); }

std::string ToForm(const std::map<std::string, json::Value>& map) {
  return FormEncode(Query(map));
}

std::string ArrayToStringWithSpecifiedStyle(const json::Value* value,
                                            std::string_view prefix,
                                            std::string_view style) {
  std::string out;
  if (value == nullptr || value->IsNull()) return out;
  if (style == "repeatList") {
    StringMap flat;
    std::string name(prefix);
    Flatten(flat, name, *value);
    for (const auto& [key, text] : flat) {
      if (!out.empty()) out.append("&&");
      out.append(key).push_back('=');
      out.append(text.value_or(""));
    }
  } else if (style == "simple") {
    JoinElements(out, *value, ',');
  } else if (style == "spaceDelimited") {
    JoinElements(out, *value, ' ');
  } else if (style == "pipeDelimited") {
    JoinElements(out, *value, '|');
  } else if (style == "json") {
    json::AppendTo(out, *value, kSortedJson);
  }
  return out;
}

}  // namespace oxt::apicore::sign
