#include "colour/transmission.h"

#include <algorithm>

#include "colour/fsk_id.h"
#include "colour/morse.h"
#include "colour/scan_values.h"

namespace quavel::colour {
namespace {

constexpr double kFskLeadMs = 300, kFskGuardMs = 100, kFskTailMs = 100;

// A silent segment still carries a frequency; repeating the last one lets a tone fade without a
// jump in pitch.
double LastHz(const ToneList& list) { return list.Tones().empty() ? kCwHz : list.Tones().back().hz; }

// One radio line from `startSeconds`.
void AddLine(ToneList& list, const ColourMode& mode, const ColourPicture& picture, int line, double startSeconds,
             ColourRange range) {
  double partMs = 0;  // the part's start within the line
  for (const LinePart& part : mode.Parts()) {
    const double partStart = startSeconds + partMs / 1000;
    // Advanced before the switch, so startSeconds + partMs / 1000 is now this part's end, while
    // partStart keeps its beginning for the dots.
    partMs += part.ms;
    switch (part.kind) {
      case PartKind::Tone: list.AddUntil(part.toneHz, startSeconds + partMs / 1000); break;
      case PartKind::Separator: list.AddUntil(line % 2 == 0 ? kBlackHz : kWhiteHz, startSeconds + partMs / 1000); break;
      case PartKind::Scan: {
        const std::vector<double> values = ScanValues(picture, mode, line, part, range);
        const double dotSeconds = part.ms / 1000 / part.dots;
        for (int d = 0; d < part.dots; ++d)
          list.AddUntil(ValueHz(values[static_cast<std::size_t>(d)]), partStart + (d + 1) * dotSeconds);
        break;
      }
    }
  }
}

}  // namespace

void AddVoxTones(ToneList& list) {
  for (double hz : kVoxHz) list.Add(hz, kVoxToneMs);
}

void AddVisHeader(ToneList& list, int visCode) {
  list.Add(kVisLeaderHz, 300);
  list.Add(kSyncHz, 10);
  list.Add(kVisLeaderHz, 300);
  list.Add(kSyncHz, kVisBitMs);
  int ones = 0;
  for (int bit = 0; bit < 7; ++bit) {
    // Only the low seven bits are sent. Code 44 (0101100) goes out as 0,0,1,1,0,1,0; its three
    // ones make the parity bit a one.
    const int value = (visCode >> bit) & 1;
    ones += value;
    list.Add(value ? kVisOneHz : kVisZeroHz, kVisBitMs);
  }
  list.Add(ones % 2 ? kVisOneHz : kVisZeroHz, kVisBitMs);
  list.Add(kSyncHz, kVisBitMs);
}

void AddPicture(ToneList& list, const ColourMode& mode, const ColourPicture& picture, ColourRange range) {
  if (mode.leadSyncMs > 0) list.Add(kSyncHz, mode.leadSyncMs);
  const double start = list.EndSeconds();
  const double lineSeconds = LineMs(mode) / 1000;
  for (int line = 0; line < mode.lines; ++line) AddLine(list, mode, picture, line, start + line * lineSeconds, range);
}

void AddFskId(ToneList& list, std::string_view call) {
  list.Add(kBlackHz, kFskLeadMs);
  list.Add(kFskZeroHz, kFskGuardMs);
  list.Add(kFskOneHz, kFskBitMs);
  for (std::uint8_t symbol : FskIdSymbols(call))
    for (int bit = 0; bit < kFskSymbolBits; ++bit) list.Add((symbol >> bit) & 1 ? kFskOneHz : kFskZeroHz, kFskBitMs);
  list.Add(kFskOneHz, kFskTailMs);
}

void AddCw(ToneList& list, std::string_view text, int wpm) {
  // At 20 words a minute a unit is 60 ms; the floor of 1 keeps zero or negative speeds from
  // breaking the division.
  const double unitMs = 1200.0 / std::max(1, wpm);
  list.Add(LastHz(list), 7 * unitMs, false);
  for (char c : text) {
    if (c == ' ') {
      list.Add(kCwHz, 7 * unitMs, false);  // a word's space
      continue;
    }
    // Silence already stands before the first letter and after a space, so a word's space stays 7
    // units, not 10. The opening silence also guarantees that back() has a tone to read.
    if (list.Tones().back().on) list.Add(kCwHz, 3 * unitMs, false);  // between letters
    const std::string_view sign = MorseOf(c);
    for (std::size_t i = 0; i < sign.size(); ++i) {
      if (i > 0) list.Add(kCwHz, unitMs, false);
      list.Add(kCwHz, (sign[i] == '-' ? 3 : 1) * unitMs);
    }
  }
}

Transmission BuildTransmission(const ColourMode& mode, const ColourPicture& picture, const SendOptions& options) {
  ToneList list;
  if (options.vox) AddVoxTones(list);
  AddVisHeader(list, mode.visCode);
  Transmission t;
  // Taken before AddPicture runs, so the lead sync it will add is counted here.
  t.pictureStartSeconds = list.EndSeconds() + mode.leadSyncMs / 1000;
  AddPicture(list, mode, picture, options.range);
  t.pictureEndSeconds = list.EndSeconds();
  if (!options.callsign.empty()) {
    AddFskId(list, options.callsign);
    if (options.cw) AddCw(list, options.callsign, options.cwWpm);
  }
  list.Add(LastHz(list), kFadeMs, false);  // the last tone fades out
  t.tones = list.Take();
  return t;
}

}  // namespace quavel::colour
