// Preloaded (LD_PRELOAD) into an oxt process under test: nanosleep and
// clock_nanosleep return at once instead of sleeping. When OXT_SLEEP_LOG
// names a file, each relative sleep appends its requested length in
// milliseconds to it, one line per sleep, so a test can check the pacing of
// a wait without waiting.
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

void Log(const struct timespec* req) {
  const char* path = std::getenv("OXT_SLEEP_LOG");
  if (path == nullptr || *path == '\0' || req == nullptr) return;
  const long long ms = static_cast<long long>(req->tv_sec) * 1000 + req->tv_nsec / 1000000;
  char line[32];
  const int n = std::snprintf(line, sizeof line, "%lld\n", ms);
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (fd < 0) return;
  if (n > 0) (void)!::write(fd, line, static_cast<size_t>(n));
  ::close(fd);
}

}  // namespace

extern "C" int nanosleep(const struct timespec* req, struct timespec* rem) {
  Log(req);
  if (rem != nullptr) *rem = timespec{};
  return 0;
}

extern "C" int clock_nanosleep(clockid_t /*clock*/, int flags, const struct timespec* req,
                               struct timespec* rem) {
  if ((flags & TIMER_ABSTIME) == 0) Log(req);
  if (rem != nullptr) *rem = timespec{};
  return 0;
}
