#include "oxt_cli/terminal/input_chunker.h"

#include "oxt_cli/terminal/utf8.h"

namespace oxt::terminal {

std::string InputChunker::Take(std::string_view bytes) {
  std::string chunk = std::move(held_);
  chunk.append(bytes);
  const std::size_t tail = IncompleteUtf8Tail(chunk);
  held_ = chunk.substr(chunk.size() - tail);
  chunk.resize(chunk.size() - tail);
  return chunk;
}

}  // namespace oxt::terminal
