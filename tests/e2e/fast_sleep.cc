// Preloaded into oxt by the end-to-end tests whose commands wait between
// status queries: every sleep returns at once, so the tests never spend the
// real pauses, and each pause asked for is appended in milliseconds, one per
// line, to the file named by OXT_SLEEP_LOG (when set), so the tests can
// check the pauses the command would have taken.

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

void Record(const struct timespec* req) {
  const char* path = std::getenv("OXT_SLEEP_LOG");
  if (path == nullptr || req == nullptr) return;
  const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT, 0600);
  if (fd < 0) return;
  char line[32];
  const long long ms = static_cast<long long>(req->tv_sec) * 1000 + req->tv_nsec / 1000000;
  const int n = std::snprintf(line, sizeof line, "%lld\n", ms);
  if (n > 0) (void)!::write(fd, line, static_cast<size_t>(n));
  ::close(fd);
}

}  // namespace

extern "C" int nanosleep(const struct timespec* req, struct timespec* rem) {
  Record(req);
  if (rem != nullptr) *rem = {};
  return 0;
}

extern "C" int clock_nanosleep(clockid_t /*clock*/, int /*flags*/, const struct timespec* req,
                               struct timespec* rem) {
  Record(req);
  if (rem != nullptr) *rem = {};
  return 0;
}
