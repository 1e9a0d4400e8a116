// quavel-pic ptt: checks the keying the program would use (QUAVEL_PTT and
// its times) before a transmission. "test" keys, holds, unkeys and prints
// what the rig read back each time; "off" unkeys a rig left keyed by
// something else. Both go through the program's own keyer process, so an
// interrupted test unkeys too.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "app/common/ptt_environment.h"
#include "platform/radio/ptt_keyer.h"
#include "platform/terminal_text.h"

namespace quavel::pic {

namespace {

constexpr int kStatusOk = 0;
constexpr int kStatusRigDisagrees = 1;
constexpr int kStatusBad = 2;
constexpr int kNoteWaitMs = 5000;

int Refuse(const std::string& line) {
  std::fprintf(stderr, "quavel-pic: %s\n", EscapeControls(line).c_str());
  return kStatusBad;
}

// Prints the keyer's answer to the last command; false when it failed or
// the rig disagrees.
bool Report(Keyer& keyer, KeyerNote::Kind expected, const char* done, PttReadback agreeing) {
  const auto notes = keyer.TakeNotes(kNoteWaitMs);
  if (notes.empty()) {
    std::printf("%s: no answer from the keyer\n", done);
    return false;
  }
  bool good = true;
  for (const KeyerNote& note : notes) {
    if (note.kind == KeyerNote::Kind::Failed || note.kind == KeyerNote::Kind::Gone) {
      std::printf("failed: %s\n", note.text.c_str());
      good = false;
    } else if (note.kind == KeyerNote::Kind::Told) {
      std::printf("%s\n", note.text.c_str());
    } else if (note.kind == KeyerNote::Kind::TimedOut) {
      std::printf("released by the time-out (QUAVEL_PTT_LIMIT_S)\n");
      good = false;
    } else if (note.kind == expected) {
      std::printf("%s: the rig reports %s\n", done, Describe(note.readback).c_str());
      if (note.readback != agreeing && note.readback != PttReadback::Unknown) good = false;
    }
  }
  std::fflush(stdout);
  return good;
}

}  // namespace

int PttCommand(bool off, double seconds) {
  auto parsed = ParsePttEnvironment(ProcessEnvironment);
  if (auto* refused = std::get_if<Refusal>(&parsed)) return Refuse(refused->line);
  const PttSettings settings = std::get<PttSettings>(parsed);
  if (!settings.rig) return Refuse("QUAVEL_PTT is none (or not set): nothing to key");
  auto started = Keyer::Start(*settings.rig, settings.limit);
  if (auto* refused = std::get_if<Refusal>(&started)) return Refuse(refused->line);
  Keyer& keyer = *std::get<std::unique_ptr<Keyer>>(started);

  if (off) {
    std::printf("unkeying %s\n", settings.rig->what.c_str());
    keyer.ForceOff();
    return Report(keyer, KeyerNote::Kind::Released, "unkeyed", PttReadback::NotKeyed) ? kStatusOk : kStatusRigDisagrees;
  }
  std::printf("keying %s for %g s\n", settings.rig->what.c_str(), seconds);
  std::fflush(stdout);
  keyer.Key();
  bool good = Report(keyer, KeyerNote::Kind::Keyed, "keyed", PttReadback::Keyed);
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  keyer.ForceOff();  // an unkey that is answered also after a failed key
  good = Report(keyer, KeyerNote::Kind::Released, "released", PttReadback::NotKeyed) && good;
  return good ? kStatusOk : kStatusRigDisagrees;
}

}  // namespace quavel::pic
