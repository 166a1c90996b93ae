// The bordered table renderer behind GetPrettyString and PrintPretty.

#include <utf8proc.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "util/console/console.h"
#include "util/console/printable.h"

namespace oxt::util {
namespace detail {

std::size_t DisplayWidth(std::string_view text) {
  std::size_t width = 0;
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  auto left = static_cast<utf8proc_ssize_t>(text.size());
  while (left > 0) {
    // Printable ASCII, nearly every cell: one column a character.
    const std::size_t run = PrintablePrefix(
        std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(left)));
    width += run;
    p += run;
    left -= static_cast<utf8proc_ssize_t>(run);
    if (left == 0) break;
    // Other ASCII: control characters are no column wide (as
    // utf8proc_charwidth says).
    if (*p < 0x80) {
      width += (*p >= 0x20 && *p != 0x7F) ? 1 : 0;
      ++p;
      --left;
      continue;
    }
    utf8proc_int32_t cp = 0;
    const utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    if (n <= 0) {  // not valid UTF-8: count the byte as one column
      ++width;
      ++p;
      --left;
      continue;
    }
    const int w = utf8proc_charwidth(cp);
    if (w > 0) width += static_cast<std::size_t>(w);
    p += n;
    left -= n;
  }
  return width;
}

}  // namespace detail

namespace {

using detail::DisplayWidth;
using detail::PrintablePrefix;

// Cells wider than this are wrapped at blanks.
constexpr std::size_t kMaxCellWidth = 30;

enum class Align { kLeft, kCenter };

// Fits one line of a cell into the column width: a line that is too wide is
// broken at blanks, greedily. A word wider than the limit keeps its own line
// whole, and the limit grows to that word's width since the column will be
// at least that wide anyway.
void WrapParagraph(std::string_view para, std::vector<std::string>& out) {
  if (DisplayWidth(para) <= kMaxCellWidth) {
    out.emplace_back(para);
    return;
  }
  std::vector<std::string_view> words;
  std::size_t limit = kMaxCellWidth;
  for (std::size_t i = 0; i < para.size();) {
    while (i < para.size() && para[i] == ' ') ++i;
    const std::size_t start = i;
    while (i < para.size() && para[i] != ' ') ++i;
    if (i > start) {
      words.push_back(para.substr(start, i - start));
      limit = std::max(limit, DisplayWidth(words.back()));
    }
  }
  std::string line;
  std::size_t line_width = 0;
  for (std::string_view word : words) {
    const std::size_t w = DisplayWidth(word);
    if (!line.empty() && line_width + 1 + w > limit) {
      out.push_back(std::move(line));
      line.clear();
      line_width = 0;
    }
    if (!line.empty()) {
      line += ' ';
      ++line_width;
    }
    line += word;
    line_width += w;
  }
  out.push_back(std::move(line));
}

// The display lines of a cell: one per embedded newline, each wrapped.
std::vector<std::string> CellLines(std::string_view cell) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t nl = cell.find('\n', start);
    std::string_view para = cell.substr(
        start, nl == std::string_view::npos ? std::string_view::npos
                                            : nl - start);
    if (!para.empty() && para.back() == '\r') para.remove_suffix(1);
    WrapParagraph(ReplaceControls(para), lines);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

// Upper-cases ASCII letters and turns underscores into blanks.
std::string FormatHeading(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == '_') c = ' ';
  }
  return out;
}

// True when `text` is shown as it is: one line, no control characters to
// replace, narrow enough not to wrap. Nearly every cell is; such a cell is
// not copied.
bool ShownAsIs(std::string_view text, std::size_t& width) {
  // Printable ASCII throughout, the common case: a column a byte.
  if (PrintablePrefix(text) == text.size()) {
    width = text.size();
    return width <= kMaxCellWidth;
  }
  if (text.find('\n') != std::string_view::npos || HasControls(text)) return false;
  width = DisplayWidth(text);
  return width <= kMaxCellWidth;
}

// One display line of a cell, with its width.
struct Line {
  std::string_view text;  // into the caller's row or the table's own storage
  std::size_t width = 0;
};

struct RenderedRow {
  std::vector<Line> lines;         // every cell's lines, cell after cell
  std::vector<std::size_t> first;  // per cell, its first line; then the end
  std::size_t height = 1;
  Align align = Align::kLeft;
};

class Table {
 public:
  Table(const std::vector<Row>& rows, const Row& header, const Row& footer,
        bool auto_format) {
    for (const Row& r : rows) columns_ = std::max(columns_, r.size());
    columns_ = std::max({columns_, header.size(), footer.size()});
    widths_.resize(columns_, 0);
    if (!header.empty()) {
      Row formatted = header;
      if (auto_format) {
        for (std::string& h : formatted) h = FormatHeading(h);
      }
      header_ = Add(formatted, Align::kCenter, true);
    }
    body_.reserve(rows.size());
    for (const Row& r : rows) body_.push_back(Add(r, Align::kLeft, false));
    if (!footer.empty()) footer_ = Add(footer, Align::kCenter, true);
  }

  std::string Render(bool row_separators) const {
    if (columns_ == 0) return "";
    // Every line of the table has the same length: the output is sized once.
    std::size_t line_length = 2;
    for (std::size_t w : widths_) line_length += w + 3;
    std::size_t lines = 1;
    auto count = [&](const RenderedRow& row, bool rule) {
      lines += row.height + (rule ? 1 : 0);
    };
    if (header_) count(*header_, true);
    for (std::size_t i = 0; i < body_.size(); ++i) {
      count(body_[i], row_separators || i + 1 == body_.size());
    }
    if (footer_) count(*footer_, true);

    std::string out;
    out.reserve(lines * line_length);
    const std::string rule = Rule();
    out += rule;
    if (header_) {
      AppendRow(*header_, out);
      out += rule;
    }
    for (std::size_t i = 0; i < body_.size(); ++i) {
      AppendRow(body_[i], out);
      if (row_separators || i + 1 == body_.size()) out += rule;
    }
    if (footer_) {
      AppendRow(*footer_, out);
      out += rule;
    }
    return out;
  }

 private:
  // `own` when the row's strings do not outlive the table (a formatted
  // header), so even plain cells are copied into its storage.
  RenderedRow Add(const Row& row, Align align, bool own) {
    RenderedRow r;
    r.align = align;
    r.lines.reserve(columns_);
    r.first.reserve(columns_ + 1);
    static const std::string kEmpty;
    for (std::size_t c = 0; c < columns_; ++c) {
      const std::string& cell = c < row.size() ? row[c] : kEmpty;
      r.first.push_back(r.lines.size());
      std::size_t width = 0;
      if (ShownAsIs(cell, width)) {
        const std::string_view text = own ? std::string_view(storage_.emplace_back(cell))
                                          : std::string_view(cell);
        r.lines.push_back(Line{text, width});
      } else {
        for (std::string& line : CellLines(cell)) {
          const std::string& kept = storage_.emplace_back(std::move(line));
          r.lines.push_back(Line{kept, DisplayWidth(kept)});
        }
      }
      const std::size_t n = r.lines.size() - r.first.back();
      r.height = std::max(r.height, n);
      for (std::size_t i = r.first.back(); i < r.lines.size(); ++i) {
        widths_[c] = std::max(widths_[c], r.lines[i].width);
      }
    }
    r.first.push_back(r.lines.size());
    return r;
  }

  std::string Rule() const {
    std::string out = "+";
    for (std::size_t w : widths_) {
      out.append(w + 2, '-');
      out += '+';
    }
    out += '\n';
    return out;
  }

  void AppendRow(const RenderedRow& row, std::string& out) const {
    for (std::size_t line = 0; line < row.height; ++line) {
      out += '|';
      for (std::size_t c = 0; c < columns_; ++c) {
        const std::size_t at = row.first[c] + line;
        const Line shown = at < row.first[c + 1] ? row.lines[at] : Line{};
        const std::size_t gap = widths_[c] - shown.width;
        const std::size_t left = row.align == Align::kCenter ? gap / 2 : 0;
        out += ' ';
        out.append(left, ' ');
        out += shown.text;
        out.append(gap - left, ' ');
        out += " |";
      }
      out += '\n';
    }
  }

  std::size_t columns_ = 0;
  std::vector<std::size_t> widths_;
  std::deque<std::string> storage_;  // lines that are not the caller's text
  std::optional<RenderedRow> header_;
  std::vector<RenderedRow> body_;
  std::optional<RenderedRow> footer_;
};

}  // namespace

std::string GetPrettyString(const std::vector<Row>& rows, const Row& header,
                            const Row& footer, bool auto_format) {
  return Table(rows, header, footer, auto_format).Render(true);
}

void PrintPretty(const std::vector<Row>& rows, const Row& header,
                 const Row& footer, bool auto_format) {
  Out() << Table(rows, header, footer, auto_format).Render(false);
  Out().flush();
}

}  // namespace oxt::util
