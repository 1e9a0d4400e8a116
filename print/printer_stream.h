// The printer stream: the bytes of one print on their way to the printer.
//
// The stream goes to "lpt1.bin" in the current directory, or to the path in
// the environment variable QUAVEL_PRINTER. A regular file (or a name that
// does not exist yet) is written beside its target and renamed into place
// when the print is finished, so a failed print leaves the previous file
// whole and no half page behind; a device (a character device such as a USB
// line-printer node, or a pipe) is opened as a file and gets the bytes
// directly. Nothing goes through a shell. Every failure throws FileError
// naming the path ("Cannot write lpt1.bin").
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace quavel {

inline constexpr const char* kPrinterVariable = "QUAVEL_PRINTER";
inline constexpr const char* kDefaultPrinterPath = "lpt1.bin";

// The path the printer stream goes to: QUAVEL_PRINTER when set and not
// empty, else "lpt1.bin".
std::string PrinterPath();

class PrinterStream {
 public:
  // Opens the stream to `path`: a device directly, anything else through a
  // temporary file beside it. Throws FileError when it cannot.
  explicit PrinterStream(const std::string& path);
  // An unfinished stream removes its temporary file (the target stays as it
  // was) or simply closes the device.
  ~PrinterStream();
  PrinterStream(const PrinterStream&) = delete;
  PrinterStream& operator=(const PrinterStream&) = delete;

  // Sends `bytes`. Throws FileError on a failing write.
  void Write(std::span<const std::uint8_t> bytes);
  // Ends the stream: a file is flushed to the disk and renamed into place, a
  // device is closed. Throws FileError when that fails.
  void Finish();

  bool IsDevice() const { return device_; }

 private:
  [[noreturn]] void Fail();
  void Discard();

  std::string name_;       // as given, for messages
  std::string target_;     // the path a file is renamed onto
  std::string temporary_;  // the staged file; empty for a device or once finished
  int fd_ = -1;
  bool device_ = false;
};

}  // namespace quavel
