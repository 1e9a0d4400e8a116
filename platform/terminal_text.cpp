// Escaping of control characters; see terminal_text.h.
#include "platform/terminal_text.h"

#include <optional>
#include <ostream>
#include <streambuf>

#include "platform/utf8.h"

namespace quavel {

namespace {

void AppendHex(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0xF];
}

}  // namespace

std::string EscapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const std::optional<char32_t> c = DecodeUtf8At(text, i);
    // The decoded character is judged, not its bytes: U+009B arrives as C2 9B and leaves as
    // \xc2\x9b, while a 9B byte inside a printable character stays.
    const bool control = c && (*c < 0x20 || (*c >= 0x7F && *c <= 0x9F)) && *c != U'\t';
    if (!c || control) {
      // A control character's bytes, or one byte that starts no character.
      const std::size_t end = c ? i : start + 1;
      for (std::size_t k = start; k < end; ++k) AppendHex(out, static_cast<unsigned char>(text[k]));
      i = end;
    } else {
      out.append(text.substr(start, i - start));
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
  // No put area is set, so each character written to the stream comes through here and is held
  // until a line end, a flush or the destructor.
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    // A bell behind held text joins the line instead and comes out as \x07.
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

// The filter takes the stream's present buffer before the body replaces it; in the other order it
// would be its own target.
EscapedLines::EscapedLines(std::ostream& stream) : stream_(stream), filter_(std::make_unique<Filter>(stream.rdbuf())) {
  stream_.rdbuf(filter_.get());
}

// The flush sends held text while the filter is still installed. The old buffer must be back
// before filter_ is destroyed, or the stream would point at a dead object.
EscapedLines::~EscapedLines() {
  stream_.flush();
  stream_.rdbuf(filter_->Target());
}

}  // namespace quavel
