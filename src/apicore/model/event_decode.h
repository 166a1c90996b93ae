#pragma once

// Decoding a record straight from the JSON reader's events, without first
// building the text's Value tree: large answers (a page of a thousand jobs)
// are decoded in one pass and without the tree's memory.
//
// Records and lists of records are decoded by frames of their own; every
// other value (texts, numbers, maps, dynamic values, lists of those) is
// collected as a Value and decoded by the same code Convert uses. Where the
// two ways could end differently the decoder declines instead of guessing:
// a key repeated within an object, a value that does not decode (such as an
// object where a number belongs), and text that is not well-formed JSON. The
// caller then parses and converts the text as usual, which gives the
// result, or the exact error, that Convert gives.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "apicore/json/events.h"
#include "apicore/model/codec.h"
#include "apicore/model/elements.h"

namespace oxt::apicore::model {

namespace detail {

class EventDecoder final : public json::Events {
 public:
  enum class Kind : std::uint8_t {
    kNull, kBool, kNumber, kString, kStartObject, kStartArray, kKey,
    kChildDone  // a frame opened by this one has closed
  };
  // One event: a value starting, or (in a record) a key.
  struct Event {
    Kind kind;
    bool flag;               // kBool's value
    std::string_view text;   // kNumber, kString, kKey; kStartArray: the text after it
  };
  struct Frame;
  // Handles an event inside a record or list frame; false declines.
  using Handler = bool (*)(EventDecoder&, Frame&, const Event&);
  // Decodes a collected value into `target` (a record's field or a list).
  using Finish = DecodeStatus (*)(json::Value&, void* target);

  // Records: no field met yet.
  static constexpr std::size_t kNone = ~std::size_t{0};

  struct Frame {
    Handler handle;
    void* target;                  // the record or list being filled
    std::size_t field = 0;         // records: the field the next value is for
    std::size_t last = kNone;      // records: the field of the previous key
    std::array<std::uint64_t, 2> seen{};  // records: the fields met so far
    bool notify = false;           // told (kChildDone) when a frame it opened closes
  };

  // The decoder of a top-level object into the record behind `target`.
  EventDecoder(Handler root, void* target) : root_{root, target} {}

  // True once the top-level object has been decoded in full.
  bool done() const { return done_; }

  // Opens a record or list frame for the container just started.
  void Push(Handler handle, void* target, bool notify = false) {
    Frame& f = frames_.emplace_back(Frame{handle, target});
    f.notify = notify;
  }
  // Lists of records of type `tag` in the record at `root` (of type
  // `root_tag`) go to `stream`.
  void StreamTo(const void* tag, void* stream, const void* root, const void* root_tag) {
    stream_tag_ = tag;
    stream_ = stream;
    stream_root_ = root;
    stream_root_tag_ = root_tag;
  }
  // The stream for lists of records of type `tag` in `record` (of type
  // `record_tag`), or nullptr. Both are compared: a record's first field
  // can share its address.
  void* StreamFor(const void* tag, const void* record, const void* record_tag) const {
    return tag == stream_tag_ && record == stream_root_ && record_tag == stream_root_tag_
               ? stream_
               : nullptr;
  }
  // Collects the value that `e` starts and decodes it with `finish`.
  bool Collect(Finish finish, void* target, const Event& e);
  // Passes over the value to come (under a key the record does not have).
  void SkipNext() { skip_next_ = true; }

  bool Null() override { return Value(Event{Kind::kNull, false, {}}); }
  bool Bool(bool b) override { return Value(Event{Kind::kBool, b, {}}); }
  bool Number(std::string_view text) override {
    return Value(Event{Kind::kNumber, false, text});
  }
  bool String(std::string_view text) override {
    return Value(Event{Kind::kString, false, text});
  }
  bool Key(std::string_view key) override;
  bool StartObject() override { return Value(Event{Kind::kStartObject, false, {}}); }
  bool EndObject() override { return End(); }
  bool StartArray(std::string_view ahead) override {
    return Value(Event{Kind::kStartArray, false, ahead});
  }
  bool EndArray() override { return End(); }

 private:
  bool Value(const Event& e);
  bool End();
  // Passes `e` on to the builder of a collected value.
  bool Forward(const Event& e);
  bool FinishCollected();

  Frame root_;
  std::vector<Frame> frames_;
  bool done_ = false;
  bool skip_next_ = false;
  std::size_t skip_depth_ = 0;     // containers open inside a skipped value
  std::size_t collect_depth_ = 0;  // containers open inside a collected value
  Finish finish_ = nullptr;
  void* finish_target_ = nullptr;
  const void* stream_tag_ = nullptr;
  void* stream_ = nullptr;
  const void* stream_root_ = nullptr;
  const void* stream_root_tag_ = nullptr;
  json::ValueBuilder builder_;
};

template <Record R, std::size_t I>
DecodeStatus FinishField(json::Value& v, void* record) {
  return DecodeFieldAt<R, I>(v, *static_cast<R*>(record));
}

template <class List>
DecodeStatus FinishElement(json::Value& v, void* list) {
  return DecodeAny(v, static_cast<List*>(list)->emplace_back());
}

template <Record R>
bool RecordEvent(EventDecoder& d, EventDecoder::Frame& f, const EventDecoder::Event& e);

template <class T>
inline constexpr bool kIsRecordList = false;
template <Record E>
inline constexpr bool kIsRecordList<std::vector<E>> = true;

// A list of records: each object element decoded by a frame of its own,
// any other element collected and decoded.
template <class List>
bool ListEvent(EventDecoder& d, EventDecoder::Frame& f, const EventDecoder::Event& e) {
  using E = typename List::value_type;
  List& list = *static_cast<List*>(f.target);
  if (e.kind == EventDecoder::Kind::kStartObject) {
    d.Push(&RecordEvent<E>, &list.emplace_back());
    return true;
  }
  return d.Collect(&FinishElement<List>, &list, e);
}

// A list's elements handed one at a time to a receiver: each is decoded
// into `scratch` (fresh for every element, as a list's new element is) and
// moved on.
template <class E>
struct ElementStream {
  Elements<E>* to;
  E scratch;
};

// One address per type, to tell types apart at run time.
template <class T>
inline constexpr char kTypeTag = 0;

template <class E>
DecodeStatus FinishStreamed(json::Value& v, void* stream) {
  auto& s = *static_cast<ElementStream<E>*>(stream);
  s.scratch = E();
  auto st = DecodeAny(v, s.scratch);
  if (st) s.to->Add(std::move(s.scratch));
  return st;
}

template <class E>
bool StreamEvent(EventDecoder& d, EventDecoder::Frame& f, const EventDecoder::Event& e) {
  auto& s = *static_cast<ElementStream<E>*>(f.target);
  switch (e.kind) {
    case EventDecoder::Kind::kStartObject:
      s.scratch = E();
      d.Push(&RecordEvent<E>, &s.scratch);
      return true;
    case EventDecoder::Kind::kChildDone:
      s.to->Add(std::move(s.scratch));
      return true;
    default:
      return d.Collect(&FinishStreamed<E>, &s, e);
  }
}

// The value that `e` starts for field I of record `r`.
template <Record R, std::size_t I>
bool FieldEvent(EventDecoder& d, R& r, const EventDecoder::Event& e) {
  auto& field = r.*(FieldAt<R, I>::member);
  using T = typename std::remove_cvref_t<decltype(field)>::value_type;
  if constexpr (Record<T>) {
    if (e.kind == EventDecoder::Kind::kStartObject) {
      if (!field) field.emplace();
      d.Push(&RecordEvent<T>, &*field);
      return true;
    }
  } else if constexpr (std::is_same_v<T, std::string>) {
    // A text into a text field is taken as it is (what decoding its
    // collected value would do, without the value).
    if (e.kind == EventDecoder::Kind::kString) {
      field.emplace(e.text);
      return true;
    }
  } else if constexpr (kIsRecordList<T>) {
    if (e.kind == EventDecoder::Kind::kStartArray) {
      if (!field) field.emplace();
      field->clear();
      using E = typename T::value_type;
      if (void* stream = d.StreamFor(&kTypeTag<E>, &r, &kTypeTag<R>)) {
        d.Push(&StreamEvent<E>, stream, true);
        return true;
      }
      // Sized once: records are large, and a page of them grown by doubling
      // would touch twice the memory.
      field->reserve(json::CountElements(e.text));
      d.Push(&ListEvent<T>, &*field);
      return true;
    }
  }
  return d.Collect(&FinishField<R, I>, &r, e);
}

template <Record R, std::size_t... I>
bool FieldEventAt(EventDecoder& d, R& r, std::size_t field, const EventDecoder::Event& e,
                  std::index_sequence<I...>) {
  bool ok = false;
  (void)((field == I && (ok = FieldEvent<R, I>(d, r, e), true)) || ...);
  return ok;
}

// Field i + 1 after field i, and field 0 first (the entry at n).
template <std::size_t n>
constexpr std::array<std::uint16_t, n + 1> InitialFollow() {
  std::array<std::uint16_t, n + 1> follow{};
  for (std::size_t i = 0; i < n; ++i) follow[i] = static_cast<std::uint16_t>(i + 1);
  follow[n] = 0;
  return follow;
}

template <Record R>
bool RecordEvent(EventDecoder& d, EventDecoder::Frame& f, const EventDecoder::Event& e) {
  const auto& table = kDecodeTable<R>;
  constexpr std::size_t n = std::tuple_size_v<std::remove_cvref_t<decltype(table)>>;
  static_assert(n <= 128, "a record of more than 128 fields needs a larger seen set");
  if (e.kind != EventDecoder::Kind::kKey) {
    return FieldEventAt<R>(d, *static_cast<R*>(f.target), f.field, e,
                           std::make_index_sequence<n>{});
  }
  // The records of a list share their key order: the field that followed
  // the previous one last time (at first, the next in declaration order) is
  // tried first, the hash table otherwise.
  thread_local constinit std::array<std::uint16_t, n + 1> follow = InitialFollow<n>();
  std::uint16_t& guess = follow[f.last == EventDecoder::kNone ? n : f.last];
  std::size_t i = guess;
  if (i >= n || table[i].key != e.text) {
    i = FieldIndex<R>(e.text);
    if (i == n) {
      d.SkipNext();  // not a field of this record
      return true;
    }
    guess = static_cast<std::uint16_t>(i);
  }
  std::uint64_t& word = f.seen[i / 64];
  const std::uint64_t bit = std::uint64_t{1} << (i % 64);
  if ((word & bit) != 0) return false;  // a repeated key: the last one would win
  word |= bit;
  f.field = i;
  f.last = i;
  return true;
}

}  // namespace detail

// Decodes the JSON object in `text` into `out` as FromJson would, when it
// can: false when it declined (see the top of this file), `out` then holding
// a partial result the caller drops.
template <Record R>
bool DecodeEvents(std::string_view text, R& out) {
  detail::EventDecoder decoder(&detail::RecordEvent<R>, &out);
  return json::ReadEvents(text, decoder) && decoder.done();
}

// The same, with the elements of `out`'s own lists of E handed to `to` one
// at a time, in order (those lists are left present and empty). `to` is
// cleared first; after a decline it holds a part of them, which the caller
// clears.
template <Record R, Record E>
bool DecodeEvents(std::string_view text, R& out, Elements<E>& to) {
  to.Clear();
  detail::ElementStream<E> stream{&to, E()};
  detail::EventDecoder decoder(&detail::RecordEvent<R>, &out);
  decoder.StreamTo(&detail::kTypeTag<E>, &stream, &out, &detail::kTypeTag<R>);
  return json::ReadEvents(text, decoder) && decoder.done();
}

}  // namespace oxt::apicore::model
