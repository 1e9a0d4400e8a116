// The fuzzed input parsers, one entry each: every entry takes arbitrary
// bytes, feeds them to the program's own parser the way the program meets
// them, and checks what came out against the format's rules. An entry
// returns a description of the first broken rule, or nullopt. The libFuzzer
// targets (targets/) abort on a description; the corpus replay test runs the
// same entries over the seed corpora in the normal build.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quavel::fuzz {

using Bytes = std::span<const std::uint8_t>;
using Finding = std::optional<std::string>;

Finding LoadBankFileEntry(Bytes data);   // the bytes as a memory image file
Finding Convert307kEntry(Bytes data);    // a recipe for a screen dump (see the source)
Finding Convert64kEntry(Bytes data);     // the bytes as a 64K binary file
Finding KeyScriptEntry(Bytes data);      // the bytes as a key script
Finding EnvironmentEntry(Bytes data);    // NAME=VALUE lines as the environment
Finding AudioFrontEntry(Bytes data);     // the bytes as a recording
Finding PngImportEntry(Bytes data);      // the bytes as a PNG picture to import
Finding PclPageEntry(Bytes data);        // the bytes as a printer stream
Finding EngineReceiveEntry(Bytes data);  // a reception choice on the bytes as audio (fuzz_entries_more.cpp)
Finding KeyDeliveryEntry(Bytes data);    // a key script delivered to a program that polls
Finding FaxToSstvEntry(Bytes data);      // the bytes as a fax pair converted to SSTV
Finding FolderScanEntry(Bytes data);     // the bytes as names in a folder, listed and looked up

// A 16-bit PCM WAV of `frames` frames whose samples repeat `payload`:
// recordings far longer than a fuzz input, so a reader's window slides,
// drops its front and seeks.
std::vector<std::uint8_t> TiledWav(Bytes payload, int rateHz, int channels, std::uint32_t frames);

struct Entry {
  std::string_view name;  // the target's name and its corpus folder
  Finding (*run)(Bytes data);
};

// Every entry, by name.
const std::vector<Entry>& Entries();

}  // namespace quavel::fuzz
