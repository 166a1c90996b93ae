/*
 * Reads a file into a string in binary mode, reporting directories, open failures and stream
 * errors as kIo errors.
 */
#include "base/file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace oxt::base {

Result<std::string> ReadWholeFile(const std::string& path) {
  // A directory opens as a stream and then reads as nothing.
  std::error_code ec;
  // The error_code overload keeps a missing path from throwing; such a path fails at open instead,
  // with errno's reason.
  if (std::filesystem::is_directory(path, ec)) {
    return Fail("read " + path + ": " + std::strerror(EISDIR), ErrorKind::kIo);
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail("open " + path + ": " + std::strerror(errno), ErrorKind::kIo);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Only badbit counts as a read failure, so an empty file reads as "".
  if (in.bad()) return Fail("read " + path + ": " + std::strerror(errno), ErrorKind::kIo);
  return text;
}

}  // namespace oxt::base
