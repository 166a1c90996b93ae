/*
 * Writes YAML into an in-memory string by feeding libyaml emitter events, one public method per
 * event kind, each built on the stack and passed to Emitter::Emit. The Emitter struct holds the
 * libyaml writer, and its output callback appends every chunk to out_. Once failure_ is set, by a
 * failed initialisation, a failed event or a Remember call, each later event is deleted unsent, so
 * the failure kept is the first one.
 */
#include "util/console/yaml_emitter.h"

#include <yaml.h>

namespace oxt::util {

namespace {

int AppendOutput(void* data, unsigned char* buffer, size_t size) {
  // libyaml treats a return of 1 as a successful write.
  static_cast<std::string*>(data)->append(reinterpret_cast<const char*>(buffer), size);
  return 1;
}

}  // namespace

struct YamlEmitter::Emitter {
  yaml_emitter_t emitter{};
  bool initialised = false;

  ~Emitter() {
    // The constructor can return before initialisation, so the delete is guarded.
    if (initialised) yaml_emitter_delete(&emitter);
  }
  // Emits `e` unless `failure` is set; the emitter owns the event from here,
  // also when it fails.
  void Emit(yaml_event_t* e, YamlEmitter& owner) {
    if (owner.failure_) {
      yaml_event_delete(e);
      return;
    }
    if (yaml_emitter_emit(&emitter, e) == 0) {
      // libyaml may leave problem null, hence the fallback text; Remember keeps it only if nothing
      // failed earlier.
      owner.Remember(emitter.problem != nullptr ? emitter.problem : "unknown error");
    }
  }
};

YamlEmitter::YamlEmitter() : emitter_(std::make_unique<Emitter>()) {
  yaml_emitter_t& em = emitter_->emitter;
  if (yaml_emitter_initialize(&em) == 0) {
    // Setting failure_ here makes every later Emit drop its event, so the uninitialised writer is
    // never used.
    failure_ = "cannot initialise the YAML writer";
    return;
  }
  emitter_->initialised = true;
  yaml_emitter_set_output(&em, AppendOutput, &out_);
  yaml_emitter_set_unicode(&em, 1);
  yaml_emitter_set_width(&em, -1);  // no folding of long lines
  yaml_emitter_set_indent(&em, 2);
}

YamlEmitter::~YamlEmitter() = default;

void YamlEmitter::StreamStart() {
  yaml_event_t e;
  yaml_stream_start_event_initialize(&e, YAML_UTF8_ENCODING);
  emitter_->Emit(&e, *this);
}
void YamlEmitter::StreamEnd() {
  yaml_event_t e;
  yaml_stream_end_event_initialize(&e);
  emitter_->Emit(&e, *this);
}
void YamlEmitter::DocumentStart(bool implicit) {
  yaml_event_t e;
  // No version directive and no tag directives; implicit decides whether the start marker may be
  // left out.
  yaml_document_start_event_initialize(&e, nullptr, nullptr, nullptr, implicit ? 1 : 0);
  emitter_->Emit(&e, *this);
}
void YamlEmitter::DocumentEnd() {
  yaml_event_t e;
  // An implicit end, so no "..." marker is written.
  yaml_document_end_event_initialize(&e, 1);
  emitter_->Emit(&e, *this);
}
void YamlEmitter::MapStart() {
  yaml_event_t e;
  yaml_mapping_start_event_initialize(&e, nullptr, nullptr, 1, YAML_BLOCK_MAPPING_STYLE);
  emitter_->Emit(&e, *this);
}
void YamlEmitter::MapEnd() {
  yaml_event_t e;
  yaml_mapping_end_event_initialize(&e);
  emitter_->Emit(&e, *this);
}
void YamlEmitter::SeqStart() {
  yaml_event_t e;
  yaml_sequence_start_event_initialize(&e, nullptr, nullptr, 1, YAML_BLOCK_SEQUENCE_STYLE);
  emitter_->Emit(&e, *this);
}
void YamlEmitter::SeqEnd() {
  yaml_event_t e;
  yaml_sequence_end_event_initialize(&e);
  emitter_->Emit(&e, *this);
}
void YamlEmitter::Plain(const std::string& s) { Scalar(s, true); }
void YamlEmitter::DoubleQuoted(const std::string& s) { Scalar(s, false); }

void YamlEmitter::Scalar(const std::string& s, bool plain) {
  yaml_event_t e;
  // libyaml takes non-const pointers but only reads through them.
  auto* chars = reinterpret_cast<yaml_char_t*>(const_cast<char*>(s.c_str()));
  // The plain-implicit flag follows the style and quoted-implicit is always set, so no tag is
  // written; libyaml can still quote a plain-style value whose text cannot be written plain.
  if (yaml_scalar_event_initialize(
          &e, nullptr, nullptr, chars, static_cast<int>(s.size()), plain ? 1 : 0, 1,
          plain ? YAML_PLAIN_SCALAR_STYLE : YAML_DOUBLE_QUOTED_SCALAR_STYLE) == 0) {
    Remember("out of memory");
    return;
  }
  emitter_->Emit(&e, *this);
}

void YamlEmitter::Remember(std::string what) {
  // The first failure wins, so a later error never hides the one that started the dropping.
  if (!failure_) failure_ = std::move(what);
}

}  // namespace oxt::util
