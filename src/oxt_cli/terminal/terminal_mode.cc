/*
 * Puts a terminal into raw mode and puts it back. The previous mode, the file status flags and the
 * old signal actions are kept in global state, so a signal handler can restore them. Restoring
 * happens from the guard's destructor, from an exit hook and from SIGINT, SIGTERM and SIGHUP. A
 * flag makes the first of these the only one that writes.
 */
#include "oxt_cli/terminal/terminal_mode.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace oxt::terminal {
namespace {

// What to restore; read from signal handlers, so plain data set before the
// handlers are installed and a flag that says it is valid.
struct Saved {
  int fd = -1;
  termios mode{};
  int flags = 0;
  struct sigaction old_actions[3];
};
Saved g_saved;
std::atomic<bool> g_active{false};
constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};

// Async-signal-safe: tcsetattr and fcntl only.
void Restore() {
  // exchange lets only one of the destructor, the exit hook and a signal handler restore the mode,
  // even when several of them run.
  if (!g_active.exchange(false)) return;
  ::tcsetattr(g_saved.fd, TCSANOW, &g_saved.mode);
  ::fcntl(g_saved.fd, F_SETFL, g_saved.flags);
}

void RestoreAtExit() { Restore(); }

// Restores the terminal, then lets the signal end the process as it would
// have without us.
void OnSignal(int sig) {
  // The handler may interrupt code between a failing call and its read of errno.
  const int saved_errno = errno;
  Restore();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
  errno = saved_errno;
}

std::string ErrnoText(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

Result<std::unique_ptr<RawMode>> RawMode::Enter(int fd) {
  if (g_active.load()) return Fail("the terminal is already in raw mode", ErrorKind::kIo);
  termios mode{};
  if (::tcgetattr(fd, &mode) != 0) {
    return Fail(ErrnoText("cannot put the terminal into raw mode"), ErrorKind::kIo);
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return Fail(ErrnoText("cannot read the terminal's flags"), ErrorKind::kIo);
  termios raw = mode;
  ::cfmakeraw(&raw);
  // Reads then block until at least one byte arrives, with no timer.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;

  g_saved.fd = fd;
  g_saved.mode = mode;
  g_saved.flags = flags;
  // A function-local static registers the exit hook once, however often Enter runs.
  static const bool registered = std::atexit(RestoreAtExit) == 0;
  (void)registered;
  // The flag is set before the handlers go in, so a signal arriving from here on restores the
  // saved mode. Until raw mode is set, that mode is the current one anyway.
  g_active.store(true);
  struct sigaction action{};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], &action, &g_saved.old_actions[i]);

  if (::tcsetattr(fd, TCSANOW, &raw) != 0) {
    const std::string text = ErrnoText("cannot put the terminal into raw mode");
    // On failure, the previous handlers go back and the flag is cleared, so a later Enter can try
    // again.
    for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], &g_saved.old_actions[i], nullptr);
    g_active.store(false);
    return Fail(text, ErrorKind::kIo);
  }
  return std::unique_ptr<RawMode>(new RawMode());
}

RawMode::~RawMode() {
  Restore();
  for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], &g_saved.old_actions[i], nullptr);
}

Result<WindowSize> GetWindowSize(int fd) {
  winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0) {
    return Fail(ErrnoText("cannot read the terminal size"), ErrorKind::kIo);
  }
  return WindowSize{ws.ws_row, ws.ws_col};
}

}  // namespace oxt::terminal
