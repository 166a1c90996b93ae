/*
 * Writes labelled one-line status messages, yes/no prompts and hard-wrapped text to streams that
 * tests can redirect, and scrubs terminal control characters from text before it is printed. Every
 * function shares the global stream pointers, the cached colour decision and the exit hook; null
 * pointers fall back to std::cout and std::cin, and Messages falls back to Out. Error, Exit and
 * Fatal all end in EndProcess, which flushes the output, runs the hook and then calls std::exit.
 * The colour decision is made on the first coloured message and then kept, unless SetColor sets
 * it.
 */
#include "util/console/console.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <optional>
#include <string>

#include "base/clock.h"
#include "base/env.h"
#include "base/sdk_error.h"
#include "util/console/printable.h"

namespace oxt::util {
namespace {

constexpr int kGreen = 92;
constexpr int kRed = 91;
// Error ends the process with 255, Exit and Fatal with 1.
constexpr int kErrorStatus = 255;
constexpr int kExitStatus = 1;
// Counted in bytes, not characters or display columns.
constexpr std::size_t kWrapBytes = 30;

// Null means the standard stream; only the Set* functions below change these.
std::ostream* g_out = nullptr;
std::ostream* g_messages = nullptr;
std::istream* g_in = nullptr;
// Empty until UseColor first decides; SetColor fills it directly and bypasses the terminal check.
std::optional<bool> g_color;
ExitHandler g_exit_handler = nullptr;

bool UseColor() {
  // The terminal and environment are checked once and then cached.
  if (!g_color) g_color = detail::ColorWanted(::isatty(STDOUT_FILENO) == 1);
  return *g_color;
}

// "[" label "] " message, with only `word` (the start of the label) coloured.
void PrintLine(std::string_view word, std::string_view rest, int colour,
               std::string_view message) {
  // For example, Logging passes word "INFO" and rest " 2024-03-01 09:05:07", which with colour
  // gives "[\x1b[92mINFO\x1b[0m 2024-03-01 09:05:07] waiting".
  std::string line = "[";
  if (UseColor()) {
    line += "\x1b[" + std::to_string(colour) + "m";
    line += word;
    line += "\x1b[0m";
  } else {
    line += word;
  }
  line += rest;
  line += "] ";
  // Only the message is scrubbed, because the label and rest are built in this file.
  line += ReplaceControls(message);
  line += '\n';
  // Progress lines must show up promptly even when output is a pipe.
  Messages() << line << std::flush;
}

// Everything buffered is flushed before the hook, because a throwing hook would skip it; std::exit
// runs if the hook returns.
[[noreturn]] void EndProcess(int status) {
  Messages().flush();
  Out().flush();
  std::cout.flush();
  if (g_exit_handler != nullptr) g_exit_handler(status);
  std::exit(status);
}

std::string LocalTimestamp() {
  const std::time_t t =
      std::chrono::system_clock::to_time_t(base::GetClock().Now());
  std::tm tm{};
  // localtime_r fills the caller's tm rather than a shared static buffer.
  localtime_r(&t, &tm);
  char buf[64];
  // tm_year counts from 1900 and tm_mon from 0, hence the offsets.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d",
                tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                tm.tm_min, tm.tm_sec);
  return buf;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' ||
         c == '\f';
}

// The whitespace-delimited words of one line.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  // Runs of blanks separate words and never give empty entries, e.g. "  Yes \r\n" gives one word
  // "Yes".
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

}  // namespace

std::ostream& Out() { return g_out != nullptr ? *g_out : std::cout; }
std::istream& In() { return g_in != nullptr ? *g_in : std::cin; }
void SetOutput(std::ostream* out) { g_out = out; }

// Redirecting Out also moves messages unless SetMessageOutput has been called.
std::ostream& Messages() { return g_messages != nullptr ? *g_messages : Out(); }

void SetMessageOutput(std::ostream* messages) { g_messages = messages; }
void SetInput(std::istream* in) { g_in = in; }
void SetColor(bool enabled) { g_color = enabled; }
void SetExitHandler(ExitHandler handler) { g_exit_handler = handler; }

namespace detail {
bool ColorWanted(bool stdout_is_terminal) {
  // Any value of NO_COLOR, even an empty one, turns colour off; an unset TERM counts as not
  // "dumb".
  if (base::GetEnv("NO_COLOR").has_value()) return false;
  if (!stdout_is_terminal) return false;
  return base::GetEnvOr("TERM") != "dumb";
}
}  // namespace detail

void Info(std::string_view message) { PrintLine("OK", "", kGreen, message); }

void WARN(std::string_view message) { PrintLine("WARN", "", kRed, message); }

void Logging(std::string_view message) {
  // The timestamp goes in the uncoloured rest, so only "INFO" is coloured.
  PrintLine("INFO", " " + LocalTimestamp(), kGreen, message);
}

void Error(std::string_view message) {
  PrintLine("FAILED", "", kRed, message);
  EndProcess(kErrorStatus);
}

void Exit(std::string_view message) {
  PrintLine("EXITED", "", kRed, message);
  EndProcess(kExitStatus);
}

void Fatal(std::string_view line) {
  Out().flush();
  std::cout.flush();
  // Fatal writes to std::cerr rather than Messages, after flushing standard output so the line
  // follows earlier output.
  std::cerr << ReplaceControls(line) << '\n';
  std::cerr.flush();
  EndProcess(kExitStatus);
}

std::string SDKErrorMsg(const oxt::Error& err) {
  // A service error with an SDK record shows that record's message, or an empty string if it has
  // none. Without a record, and for every kind except timeout, the error's own text is shown.
  if (err.kind == ErrorKind::kService && err.sdk != nullptr) {
    return err.sdk->Message.value_or("");
  }
  if (err.kind == ErrorKind::kTimeout) {
    return "Connecting url [" + err.url + "] timeout, please retry!";
  }
  return err.text;
}

namespace {
// The length of the control character at `text[i]` (1, or 2 for a C1 control
// in UTF-8), or 0 when there is none: ASCII controls but line feed and tab,
// DEL, and U+0080-U+009F.
std::size_t ControlAt(std::string_view text, std::size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7f) return 1;
  // 0xC2 followed by 0x80-0x9F is the UTF-8 form of U+0080-U+009F, while other 0xC2 pairs such as
  // C2 A0 pass through. The size check keeps a trailing 0xC2 from reading past the end.
  if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
      static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
    return 2;
  }
  return 0;
}
}  // namespace

std::string ReplaceControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (const std::size_t n = ControlAt(text, i); n > 0) {
      out += '?';
      // Skips the second byte so that a two-byte control such as "\xc2\x9b" becomes a single "?".
      i += n - 1;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool HasControls(std::string_view text) {
  // Printable ASCII runs hold no control character and are passed over.
  for (std::size_t i = detail::PrintablePrefix(text); i < text.size();
       i += 1 + detail::PrintablePrefix(text.substr(i + 1))) {
    // Each stop uses the same ControlAt test as ReplaceControls.
    if (ControlAt(text, i) > 0) return true;
  }
  return false;
}

bool AskForConfirmation(std::string_view prompt) {
  std::string question(prompt);
  for (;;) {
    // Cleared after an unrecognised answer, so a retry prints only the hint and not the question.
    // An empty prompt prints nothing.
    if (!question.empty()) Out() << question << " [Y/n]";
    Out().flush();
    std::string line;
    // End of input takes the default answer, yes.
    if (!std::getline(In(), line)) return true;
    const auto words = Words(line);
    // A blank or all-whitespace line also takes the default.
    if (words.empty()) return true;
    const std::string_view word = words.front();
    const bool is_no = word == "n" || word == "N" || word == "no" || word == "No" ||
                       word == "NO";
    // "no thanks" must not go ahead with a destructive action; other lines
    // of several words keep the default answer.
    if (words.size() != 1) return !is_no;
    if (word == "y" || word == "Y" || word == "yes" || word == "Yes" ||
        word == "YES") {
      return true;
    }
    if (word == "n" || word == "N" || word == "no" || word == "No" ||
        word == "NO") {
      return false;
    }
    // Mixed case such as "yEs", or a single unknown word, lands here and reads another line.
    Out() << "Please type yes or no and then press enter:\n";
    question.clear();
  }
}

std::string LineWrap(std::string_view line) {
  // Exactly 30 bytes come back unchanged, with no newline.
  if (line.size() <= kWrapBytes) return std::string(line);
  std::string out;
  // Adds one byte per newline: 61 bytes give 61/30 = 2 newlines, so 63 bytes in all.
  out.reserve(line.size() + line.size() / kWrapBytes);
  // For 61 bytes, pieces start at 0, 30 and 60, giving "30\n30\n1".
  for (std::size_t pos = 0; pos < line.size(); pos += kWrapBytes) {
    if (pos > 0) out += '\n';
    out += line.substr(pos, kWrapBytes);
  }
  return out;
}

}  // namespace oxt::util
