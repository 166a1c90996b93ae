/*
 * Provides an in-memory ByteStream over a string and a function that drains any ByteStream into a
 * string. ReadAll first asks for the unread rest in one piece, else reads 16 KiB chunks until Read
 * returns 0, closing the stream on every path, a failed read included.
 */
#include "apicore/runtime/byte_stream.h"

#include <algorithm>
#include <cstring>

namespace oxt::apicore {
namespace {

class StringStream : public ByteStream {
 public:
  explicit StringStream(std::string text) : text_(std::move(text)) {}
  Result<size_t> Read(char* buf, size_t n) override {
    size_t k = std::min(n, text_.size() - pos_);
    std::memcpy(buf, text_.data() + pos_, k);
    pos_ += k;
    return k;
  }
  std::optional<std::string> TakeRest() override {
    // Before any read the whole string is moved out; after one, only the unread tail is copied,
    // and the stream then reads as empty.
    std::string rest = pos_ == 0 ? std::move(text_) : text_.substr(pos_);
    text_.clear();
    pos_ = 0;
    return rest;
  }
  void Close() override {
    text_.clear();
    text_.shrink_to_fit();
    pos_ = 0;
  }

 private:
  std::string text_;
  size_t pos_ = 0;
};

}  // namespace

std::shared_ptr<ByteStream> ToReader(std::string text) {
  return std::make_shared<StringStream>(std::move(text));
}

Result<std::string> ReadAll(ByteStream* stream) {
  std::string out;
  if (stream == nullptr) return out;
  if (auto rest = stream->TakeRest()) {
    stream->Close();
    return std::move(*rest);
  }
  char buf[16384];
  for (;;) {
    auto n = stream->Read(buf, sizeof buf);
    if (!n) {
      stream->Close();
      return std::unexpected(n.error());
    }
    if (*n == 0) break;
    out.append(buf, *n);
  }
  stream->Close();
  return out;
}

}  // namespace oxt::apicore
