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
// key, a count that is not an integer) end the command at once: the error
// has kind kFatal and its text is the line "yyyy/mm/dd hh:mm:ss <reason>"
// (local time of the failure) that the process shows on the error stream
// before ending with status 1. Callers pass it up unchanged.
oxt::Error JobFileFatal(std::string_view reason);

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

// LoadJobFile, with any failure made fatal (JobFileFatal).
Result<Properties> MustLoadJobFile(const std::string& path);

}  // namespace oxt::util
