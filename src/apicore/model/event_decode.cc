/*
 * Reader events go through one of three modes, checked in order: skipping a value under an unknown
 * key, collecting a non-record value into the builder, or handing the event to the top frame's
 * handler. skip_depth_ and collect_depth_ count the containers open in the first two modes, so
 * each End call closes the right one. Collect decodes a scalar at once; for a container it turns
 * collection on, and FinishCollected decodes the built Value with the stored finish function when
 * that container closes. Any false return declines and stops the reader.
 */
#include "apicore/model/event_decode.h"

#include <string>

namespace oxt::apicore::model::detail {

namespace {

bool Opens(EventDecoder::Kind kind) {
  return kind == EventDecoder::Kind::kStartObject || kind == EventDecoder::Kind::kStartArray;
}

}  // namespace

bool EventDecoder::Value(const Event& e) {
  if (skip_depth_ > 0) {
    if (Opens(e.kind)) ++skip_depth_;
    return true;
  }
  if (skip_next_) {
    skip_next_ = false;
    // A skipped scalar needs nothing more; a skipped container must also have its nested End calls
    // absorbed.
    if (Opens(e.kind)) skip_depth_ = 1;
    return true;
  }
  if (collect_depth_ > 0) {
    if (Opens(e.kind)) ++collect_depth_;
    return Forward(e);
  }
  if (frames_.empty()) {
    // Only an object is decoded this way; the reader stops after it.
    if (done_ || e.kind != Kind::kStartObject) return false;
    frames_.push_back(root_);
    return true;
  }
  // The handler may push a frame, which moves the frames: it does not touch
  // `f` after that.
  Frame& f = frames_.back();
  return f.handle(*this, f, e);
}

bool EventDecoder::Key(std::string_view key) {
  if (skip_depth_ > 0) return true;
  if (collect_depth_ > 0) return builder_.Key(key);
  Frame& f = frames_.back();
  return f.handle(*this, f, Event{Kind::kKey, false, key});
}

bool EventDecoder::End() {
  if (skip_depth_ > 0) {
    --skip_depth_;
    return true;
  }
  if (collect_depth_ > 0) {
    // The builder closes objects and arrays alike.
    builder_.EndObject();
    // Only the outermost collected container's close brings the depth to 0 and decodes the value:
    // for [1,[2]] depth goes 1, 2, 1, 0.
    return --collect_depth_ > 0 || FinishCollected();
  }
  // Only frame containers reach here: skipped and collected ones were handled above.
  frames_.pop_back();
  if (frames_.empty()) {
    done_ = true;
    return true;
  }
  Frame& f = frames_.back();
  // Record and list frames need no word of a child's close; a stream frame hands its finished
  // scratch record on here.
  return !f.notify || f.handle(*this, f, Event{Kind::kChildDone, false, {}});
}

bool EventDecoder::Collect(Finish finish, void* target, const Event& e) {
  json::Value v;
  switch (e.kind) {
    case Kind::kNull:
      break;
    case Kind::kBool:
      v = json::Value(e.flag);
      break;
    case Kind::kNumber:
      // The number is kept as its text; finish then applies the same number rules Convert does.
      v = json::Value::RawNumber(std::string(e.text));
      break;
    case Kind::kString:
      v = json::Value(std::string(e.text));
      break;
    default:
      // A container: built up until it closes.
      finish_ = finish;
      finish_target_ = target;
      collect_depth_ = 1;
      return Forward(e);
  }
  // A scalar that does not decode declines.
  return finish(v, target).has_value();
}

bool EventDecoder::Forward(const Event& e) {
  switch (e.kind) {
    case Kind::kNull:
      return builder_.Null();
    case Kind::kBool:
      return builder_.Bool(e.flag);
    case Kind::kNumber:
      return builder_.Number(e.text);
    case Kind::kString:
      return builder_.String(e.text);
    case Kind::kStartObject:
      return builder_.StartObject();
    case Kind::kStartArray:
      return builder_.StartArray(e.text);
    case Kind::kKey:
      return builder_.Key(e.text);
    case Kind::kChildDone:
      break;
  }
  return false;
}

bool EventDecoder::FinishCollected() {
  json::Value v = builder_.Take();
  return finish_(v, finish_target_).has_value();
}

}  // namespace oxt::apicore::model::detail
