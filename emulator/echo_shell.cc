/*
 * Implements the echo shell: Input walks the typed bytes one at a time, keeping the current line
 * in line_ and echoing each byte. A carriage return or line feed hands the line to RunLine, which
 * answers the shell's words and then prints the next prompt. Both collect actions in one vector,
 * and Output merges consecutive output text, so a keystroke's echo and the reply go out as a
 * single message.
 */
#include "echo_shell.h"

namespace oxt::emulator {
namespace {

constexpr std::string_view kPrompt = "$ ";

void Output(std::vector<ShellAction>& out, std::string_view text) {
  // Neighbouring output goes out as one message.
  if (!out.empty() && out.back().kind == ShellAction::kOutput) {
    out.back().data += text;
  } else {
    out.push_back({ShellAction::kOutput, std::string(text)});
  }
}

}  // namespace

std::vector<ShellAction> EchoShell::Start() const {
  std::vector<ShellAction> out;
  Output(out, "oxt-emulator echo shell in pod " + pod_id_ + " (asked for " + shell_ +
                  "); type exit to leave\r\n");
  Output(out, kPrompt);
  return out;
}

std::vector<ShellAction> EchoShell::Input(std::string_view bytes) {
  std::vector<ShellAction> out;
  for (const char c : bytes) {
    switch (c) {
      case '\r':
      case '\n':
        Output(out, "\r\n");
        RunLine(out);
        // A close ends processing, so bytes after exit in the same input are ignored.
        if (!out.empty() && out.back().kind == ShellAction::kClose) return out;
        break;
      case 0x7F:
      case '\b':
        if (!line_.empty()) {
          // Drop a whole UTF-8 character.
          while (!line_.empty() && (static_cast<unsigned char>(line_.back()) & 0xC0) == 0x80) {
            line_.pop_back();
          }
          if (!line_.empty()) line_.pop_back();
          // Backspace, space, backspace moves the cursor back and blanks the cell; on an empty
          // line nothing is echoed.
          Output(out, "\b \b");
        }
        break;
      case 0x03:  // Ctrl-C
        line_.clear();
        Output(out, "^C\r\n");
        Output(out, kPrompt);
        break;
      case 0x04:  // Ctrl-D
        // Ctrl-D on a non-empty line is neither acted on nor added to the line.
        if (line_.empty()) {
          Output(out, "exit\r\n");
          out.push_back({ShellAction::kClose, ""});
          return out;
        }
        break;
      default:
        line_ += c;
        Output(out, std::string_view(&c, 1));
    }
  }
  return out;
}

void EchoShell::RunLine(std::vector<ShellAction>& out) {
  std::string line;
  // Swapping leaves line_ empty for the next line before the words are handled.
  line.swap(line_);
  if (line == "exit") {
    out.push_back({ShellAction::kClose, ""});
    return;
  }
  if (line == "size") {
    Output(out, "rows " + std::to_string(rows_) + " cols " + std::to_string(cols_) + "\r\n");
  } else if (line == "color") {
    Output(out, "\x1b[31mred\x1b[0m\r\n");
  } else if (line == "heartbeat") {
    out.push_back({ShellAction::kTextFrame,
                   R"({"operation":"heartbeat","data":"","rows":0,"cols":0})"});
  } else if (line == "binary") {
    out.push_back({ShellAction::kBinaryFrame, std::string("\x00\x01oxt\xff", 6)});
  } else if (line == "badframe") {
    // badframe returns without a prompt, so the bad frame is the last thing sent.
    out.push_back({ShellAction::kTextFrame, "this is not a message"});
    return;
  } else if (!line.empty()) {
    Output(out, line + "\r\n");
  }
  Output(out, kPrompt);
}

}  // namespace oxt::emulator
