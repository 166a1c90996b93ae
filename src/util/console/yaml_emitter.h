#pragma once

// YAML written event by event through libyaml's emitter (UTF-8 kept as is,
// no folding of long lines, two-space indent), so that each scalar gets the
// quoting it needs. The first failure is kept and later events are dropped.

#include <memory>
#include <optional>
#include <string>

namespace oxt::util {

class YamlEmitter {
 public:
  YamlEmitter();
  ~YamlEmitter();
  YamlEmitter(const YamlEmitter&) = delete;
  YamlEmitter& operator=(const YamlEmitter&) = delete;

  void StreamStart();
  void StreamEnd();
  // With `implicit`, only documents after the first get the "---" marker.
  void DocumentStart(bool implicit);
  void DocumentEnd();
  void MapStart();
  void MapEnd();
  // An empty sequence comes out as "[]".
  void SeqStart();
  void SeqEnd();
  void Plain(const std::string& s);
  void DoubleQuoted(const std::string& s);

  // Keeps `what` as the failure unless there is one already.
  void Remember(std::string what);
  const std::optional<std::string>& failure() const { return failure_; }
  // The text written so far.
  std::string TakeOutput() { return std::move(out_); }

 private:
  struct Emitter;
  void Scalar(const std::string& s, bool plain);

  std::unique_ptr<Emitter> emitter_;
  std::string out_;
  std::optional<std::string> failure_;
};

}  // namespace oxt::util
