#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "base/absent.h"
#include "base/error.h"

namespace oxt::util {

// The text printed wherever an absent value is shown in its default form.
inline constexpr std::string_view kAbsentValue = base::kAbsentValue;

// One-line messages: "[LABEL] message". Only the label is coloured, and only
// when standard output is a terminal whose TERM is not "dumb" (and NO_COLOR
// is unset).
void Info(std::string_view message);     // [OK]
void WARN(std::string_view message);     // [WARN]
void Logging(std::string_view message);  // [INFO yyyy-mm-dd hh:mm:ss]
[[noreturn]] void Error(std::string_view message);  // [FAILED], status 255
[[noreturn]] void Exit(std::string_view message);   // [EXITED], status 1
// Writes `line` and a newline to the error stream (after flushing standard
// output) and ends the process with status 1: how a fatal error
// (ErrorKind::kFatal) ends a command.
[[noreturn]] void Fatal(std::string_view line);

// The message shown for an error returned by a service operation.
std::string SDKErrorMsg(const oxt::Error& err);

// Asks a yes/no question on standard output and reads the answer from
// standard input; the default answer is yes.
bool AskForConfirmation(std::string_view prompt);

// Hard wrap at 30 bytes.
std::string LineWrap(std::string_view line);

using Row = std::vector<std::string>;

// Renders a bordered table into a string, with a separator between body rows.
std::string GetPrettyString(const std::vector<Row>& rows, const Row& header,
                            const Row& footer = {}, bool auto_format = false);
// Prints a bordered table to standard output, no separators between body rows.
void PrintPretty(const std::vector<Row>& rows, const Row& header,
                 const Row& footer = {}, bool auto_format = false);

// Output and input streams used by every helper above (standard output and
// input unless a test redirects them), and the colour decision.
std::ostream& Out();
std::istream& In();
void SetOutput(std::ostream* out);  // nullptr restores std::cout
void SetInput(std::istream* in);    // nullptr restores std::cin
void SetColor(bool enabled);        // override the terminal-based decision

// Where the one-line messages above (and the error lines printed before a
// failure) go: Out() unless redirected, as commands that print data for
// scripts do, so that standard output holds nothing but the data.
std::ostream& Messages();
void SetMessageOutput(std::ostream* messages);  // nullptr: back to Out()

// What Error, Exit and Fatal call, after flushing the output, to end the
// process: the one exit hook of the program.
// The default is std::exit. A replacement must not return (a test may throw
// from it); should it return anyway, the process exits as by default.
using ExitHandler = void (*)(int status);
void SetExitHandler(ExitHandler handler);  // nullptr restores the default

// The text with every control character that could drive the terminal (C0
// controls other than line feed and tab, DEL, and the C1 controls
// U+0080-U+009F) replaced by "?". Used for table cells and message lines,
// whose text often comes from the service.
std::string ReplaceControls(std::string_view text);
// True when ReplaceControls would change `text`.
bool HasControls(std::string_view text);

namespace detail {
// The automatic colour decision: a terminal, TERM not "dumb", NO_COLOR unset.
bool ColorWanted(bool stdout_is_terminal);
// Terminal display width of UTF-8 text (wide characters count 2 columns,
// combining marks 0, an invalid byte 1).
std::size_t DisplayWidth(std::string_view text);
}  // namespace detail

}  // namespace oxt::util
