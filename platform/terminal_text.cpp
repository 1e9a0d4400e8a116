// Escaping of control characters; see terminal_text.h.
#include "platform/terminal_text.h"

#include <ostream>
#include <streambuf>

namespace quavel {

namespace {

void AppendHex(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0xF];
}

// The length of the valid UTF-8 sequence at text[i] (1..4), or 0.
std::size_t SequenceLength(std::string_view text, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  std::size_t length = 0;
  char32_t cp = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) length = 2, cp = b0 & 0x1F;
  else if (b0 >= 0xE0 && b0 <= 0xEF) length = 3, cp = b0 & 0x0F;
  else if (b0 >= 0xF0 && b0 <= 0xF4) length = 4, cp = b0 & 0x07;
  else return 0;
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
  const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
  if (overlong || surrogate || cp > 0x10FFFF || (cp >= 0x80 && cp <= 0x9F)) return 0;  // C1 controls too
  return length;
}

}  // namespace

std::string EscapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      if ((byte < 0x20 && byte != '\t') || byte == 0x7F) AppendHex(out, byte);
      else out += static_cast<char>(byte);
      ++i;
      continue;
    }
    const std::size_t length = SequenceLength(text, i);
    if (length == 0) {
      AppendHex(out, byte);
      ++i;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
  return out;
}

// Collects a line, then sends it escaped to the stream's own buffer.
class EscapedLines::Filter : public std::streambuf {
 public:
  explicit Filter(std::streambuf* target) : target_(target) {}
  std::streambuf* Target() const { return target_; }
  ~Filter() override { Emit(); }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    if (ch == '\a' && line_.empty()) {
      target_->sputc(ch);  // the beep
    } else if (ch == '\n') {
      Emit();
      target_->sputc('\n');
    } else {
      line_ += ch;
    }
    return c;
  }
  int sync() override {
    Emit();
    return target_->pubsync();
  }

 private:
  void Emit() {
    if (line_.empty()) return;
    const std::string escaped = EscapeControls(line_);
    target_->sputn(escaped.data(), static_cast<std::streamsize>(escaped.size()));
    line_.clear();
  }
  std::streambuf* target_;
  std::string line_;
};

EscapedLines::EscapedLines(std::ostream& stream)
    : stream_(stream), filter_(std::make_unique<Filter>(stream.rdbuf())) {
  stream_.rdbuf(filter_.get());
}

EscapedLines::~EscapedLines() {
  stream_.flush();
  stream_.rdbuf(filter_->Target());
}

}  // namespace quavel
