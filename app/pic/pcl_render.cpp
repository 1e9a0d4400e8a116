// A small interpreter of the page printer's raster commands, enough to see on
// screen what the print sends to paper: the commands of the dithered print
// and nothing else.
#include "app/pic/pcl_render.h"

#include <cstdio>

namespace quavel {

namespace {

// Reads the stream once from front to back through the cursor at_ and sets dots on a single page.
// Run repeats Command until the bytes are used up; Command splits a sequence into values and
// letters for Execute, which changes the raster state or the row, or lets Raster consume the data
// bytes that follow. Whatever is not supported throws PclError, so a page is returned only when
// the whole stream was understood and a reset followed its last raster line.
constexpr std::uint8_t kEsc = 0x1B;
constexpr int kSupportedDpi = 300;

std::string Hex(std::uint8_t byte) {
  char text[8];
  std::snprintf(text, sizeof text, "%02Xh", byte);
  return text;
}

class Renderer {
 public:
  // The span is not a copy, so the bytes must outlive the renderer. The page has one byte for each
  // dot, 0 meaning no ink.
  explicit Renderer(std::span<const std::uint8_t> stream) : s_(stream) {
    page_.ink.assign(static_cast<std::size_t>(kPageWidthDots) * kPageHeightDots, 0);
  }

  PrintedPage Run() {
    if (s_.empty()) throw PclError("the printer stream is empty");
    while (at_ < s_.size()) Command();
    if (raster_) throw PclError("the stream ends inside raster graphics (no ESC *rB)");
    if (pendingInk_) throw PclError("the stream ends before its page is ejected (no closing ESC E)");
    // Moves the page out, so a renderer is good for one run.
    return std::move(page_);
  }

 private:
  [[noreturn]] void Fail(std::size_t offset, const std::string& what) const {
    throw PclError(what + " at byte offset " + std::to_string(offset));
  }

  // The cursor's bounds check for command bytes; `expecting` serves only the message.
  std::uint8_t Next(const char* expecting) {
    if (at_ >= s_.size()) Fail(at_, std::string("the stream ends inside a command (expected ") + expecting + ")");
    return s_[at_++];
  }

  void Command() {
    const std::size_t start = at_;
    const std::uint8_t escape = Next("ESC");
    if (escape != kEsc) Fail(start, "unexpected byte " + Hex(escape) + " outside a command (expected ESC)");
    const std::uint8_t kind = Next("a command character");
    if (kind == 'E') {
      Reset();
      return;
    }
    if (kind != '*') Fail(start, "unsupported command ESC " + Hex(kind));
    const std::uint8_t group = Next("a command group");
    if (group != 't' && group != 'r' && group != 'p' && group != 'b')
      Fail(start, std::string("unsupported command group ESC *") + static_cast<char>(group));
    // A small letter continues the sequence within the same group, a capital ends it: ESC *p5y+3Y
    // first sets row 5, then moves to row 8.
    for (;;) {
      const std::size_t paramStart = at_;
      const auto [value, sign] = Value();
      const std::uint8_t parameter = Next("a parameter letter");
      const bool last = parameter >= 'A' && parameter <= 'Z';
      const bool combined = parameter >= 'a' && parameter <= 'z';
      if (!last && !combined) Fail(paramStart, "unexpected byte " + Hex(parameter) + " in a command");
      Execute(start, static_cast<char>(group), static_cast<char>(last ? parameter : parameter - 'a' + 'A'), value,
              sign);
      // A sequence ending in a small letter is accepted if the stream ends or another ESC follows.
      // Raster data has been consumed by then, so the byte tested is never one of its own.
      if (last || at_ >= s_.size() || s_[at_] == kEsc) return;
    }
  }

  // An optional sign and decimal digits; decimals are refused.
  std::pair<long, char> Value() {
    // The sign is returned apart from the number because +0 and 0 differ for row moves. With no
    // digits the value is 0.
    char sign = 0;
    if (at_ < s_.size() && (s_[at_] == '+' || s_[at_] == '-')) sign = static_cast<char>(s_[at_++]);
    long value = 0;
    while (at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '9') {
      value = value * 10 + (s_[at_++] - '0');
      // Tested after each digit, so the value never passes 10000009 and cannot overflow a long.
      if (value > 1000000) Fail(at_, "a command value out of range");
    }
    if (at_ < s_.size() && s_[at_] == '.') Fail(at_, "a decimal command value");
    return {sign == '-' ? -value : value, sign};
  }

  void Execute(std::size_t start, char group, char parameter, long value, char sign) {
    const std::string name = std::string("ESC *") + group + (sign ? std::string(1, sign) : "") +
                             std::to_string(value < 0 ? -value : value) + parameter;
    if (group == 't' && parameter == 'R') {
      if (value != kSupportedDpi) Fail(start, name + ": only 300-dpi raster graphics are rendered");
    } else if (group == 'r' && parameter == 'A') {
      if (value != 0 && value != 1) Fail(start, "unsupported raster start " + name);
      raster_ = true;
    } else if (group == 'r' && (parameter == 'B' || parameter == 'C')) {
      raster_ = false;
    } else if (group == 'p' && parameter == 'Y') {
      // A signed value moves from the current row, an unsigned one sets it. The page height itself
      // is allowed here; Raster tests the real line, top margin included, before it inks.
      const long y = sign ? row_ + value : value;
      if (y < 0 || y > kPageHeightDots) Fail(start, name + " moves off the page");
      row_ = y;
    } else if (group == 'b' && parameter == 'W') {
      Raster(start, name, value);
    } else {
      Fail(start, "unsupported command " + name);
    }
  }

  void Raster(std::size_t start, const std::string& name, long bytes) {
    if (!raster_) Fail(start, name + " outside raster graphics (no ESC *r0A before it)");
    if (ejected_) Fail(start, "a second page begins; only one page is rendered");
    // The negative case comes first, since converted to size_t it would look like a huge length.
    if (bytes < 0 || static_cast<std::size_t>(bytes) > s_.size() - at_)
      Fail(start, name + ": the stream ends inside its raster data");
    if (bytes * 8 > kPageWidthDots - kRasterLeftDots) Fail(start, name + ": the raster line is wider than the page");
    const long y = kRasterTopDots + row_;
    if (y >= kPageHeightDots) Fail(start, name + ": the raster line is below the end of the page");
    for (long k = 0; k < bytes; ++k) {
      const std::uint8_t byte = s_[at_ + static_cast<std::size_t>(k)];
      for (int bit = 0; bit < 8; ++bit) {
        // The highest bit is the leftmost dot: a byte of 81h inks the first and the last of its
        // eight.
        if (byte & (0x80 >> bit)) {
          const long x = kRasterLeftDots + 8 * k + bit;
          page_.ink[static_cast<std::size_t>(y) * kPageWidthDots + static_cast<std::size_t>(x)] = 1;
        }
      }
    }
    // Steps over the data so that Command goes on at the next command byte; a data byte may well
    // equal ESC.
    at_ += static_cast<std::size_t>(bytes);
    ++row_;
    // Even a line without ink, or of zero bytes, makes the page need a closing reset.
    pendingInk_ = true;
  }

  // A reset before the first raster line ejects nothing, so an opening ESC E does no harm. After
  // an eject further resets are accepted, but another raster line is refused as a second page.
  void Reset() {
    raster_ = false;
    row_ = 0;
    if (pendingInk_) {
      pendingInk_ = false;
      ejected_ = true;
    }
  }

  std::span<const std::uint8_t> s_;
  std::size_t at_ = 0;
  PrintedPage page_;
  bool raster_ = false;
  bool pendingInk_ = false;  // raster lines sent since the last reset
  bool ejected_ = false;
  long row_ = 0;  // raster row, 0 = top of the printable area
};

}  // namespace

PrintedPage RenderPclPage(std::span<const std::uint8_t> stream) { return Renderer(stream).Run(); }

}  // namespace quavel
