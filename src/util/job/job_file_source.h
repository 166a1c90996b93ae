#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "util/job/properties.h"

namespace oxt::util {

// Fatal job-file failures (unreadable file, bad syntax, a missing companion
// key, a count that is not an integer) end the program at once: one line
// "yyyy/mm/dd hh:mm:ss <reason>" on the error stream, then status 1.
[[noreturn]] void JobFileFatal(std::string_view reason);

// What JobFileFatal calls to end the process, after writing its line. The
// default is std::exit. A replacement must not return (a test may throw
// from it); should it return anyway, the process exits as by default.
using JobFileExitHandler = void (*)(int status);
void SetJobFileExitHandler(JobFileExitHandler handler);  // nullptr: default
void SetJobFileErrorStream(std::ostream* err);  // nullptr restores std::cerr

// One answer to an HTTP GET of a job file.
struct JobFileHttpAnswer {
  int64_t status = 0;
  std::optional<std::string> content_type;  // nullopt: no Content-Type
  std::string body;
};

// Performs the GET of a job file given by an http(s) address. The default
// is one exchange through the HTTP transport (apicore::MakeTransport); tests
// may install a fake. An empty function restores the default.
using JobFileHttpGet =
    std::function<Result<JobFileHttpAnswer>(const std::string& url)>;
void SetJobFileHttpGet(JobFileHttpGet get);

// Loads a job file. ${NAME} references in `path` are replaced from the
// environment first. A path starting with "http://" or "https://" is
// fetched: the answer must have status 200 and a body in UTF-8 (no content
// type, or text/plain with charset utf-8) or Latin-1 (text/plain without a
// charset, or with charset latin1 or iso-8859-1). Anything else is read
// from disk as UTF-8.
Result<Properties> LoadJobFile(const std::string& path);

// LoadJobFile, ending the program through JobFileFatal on failure.
Properties MustLoadJobFile(const std::string& path);

}  // namespace oxt::util
