/*
 * Writes a file of mixed bytes and an empty file into a fresh temporary directory. It then checks
 * the exact bytes read back, and the kind and text of the missing-file and directory errors.
 */
#include "base/file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace oxt::base {
namespace {

TEST(ReadWholeFile, ReadsBytesAndNamesThePathOnFailure) {
  namespace fs = std::filesystem;
  std::string tmpl = (fs::temp_directory_path() / "oxt-file-XXXXXX").string();
  const std::string dir = ::mkdtemp(tmpl.data());
  const std::string file = dir + "/f";
  // The explicit length 6 is needed because the text holds a NUL. The CR LF and 0xff bytes check
  // that nothing is translated.
  const std::string bytes("a\r\n\0b\xff", 6);
  std::ofstream(file, std::ios::binary) << bytes;
  std::ofstream(dir + "/empty", std::ios::binary).close();

  EXPECT_EQ(ReadWholeFile(file).value(), bytes);
  EXPECT_EQ(ReadWholeFile(dir + "/empty").value(), "");
  auto missing = ReadWholeFile(dir + "/none");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().Text(), "open " + dir + "/none: No such file or directory");
  EXPECT_EQ(missing.error().kind, ErrorKind::kIo);
  auto directory = ReadWholeFile(dir);
  ASSERT_FALSE(directory.has_value());
  EXPECT_EQ(directory.error().Text(), "read " + dir + ": Is a directory");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace oxt::base
