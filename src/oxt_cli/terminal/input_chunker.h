#pragma once

// Cuts keyboard input into "stdin" chunks of at most 128 bytes without
// splitting a UTF-8 character: a character cut by the end of one read is
// held back and sent with the next chunk.

#include <cstddef>
#include <string>
#include <string_view>

namespace oxt::terminal {

inline constexpr std::size_t kMaxChunkBytes = 128;

class InputChunker {
 public:
  // How many bytes the next read may take: 128 minus the bytes held back.
  std::size_t NextReadSize() const { return kMaxChunkBytes - held_.size(); }

  // The chunk to send for `bytes` just read (at most NextReadSize() bytes):
  // the held-back bytes, then the new ones, minus an incomplete character at
  // the end, which is held back. Empty when there is nothing to send yet.
  std::string Take(std::string_view bytes);

 private:
  std::string held_;
};

}  // namespace oxt::terminal
