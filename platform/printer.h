// The PC's printer port: the bytes of one print on their way to the printer.
//
// The stream goes to "lpt1.bin" in the current directory, or to the path the
// environment gives (QUAVEL_PRINTER). A regular file (or a name that does not
// exist yet) is staged by the file layer beside its target and renamed into
// place when the print is finished, so a failed print leaves the previous file
// whole and no half page behind; a device (a character device such as a USB
// line-printer node, or a pipe) is opened as a file and gets the bytes
// directly. Nothing goes through a shell. Every failure throws FileError
// naming the path ("Cannot write lpt1.bin").
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quavel {

inline constexpr const char* kDefaultPrinterPath = "lpt1.bin";

// Where the printer port's stream goes.
struct PrinterPort {
  std::string path = kDefaultPrinterPath;
};

class PrinterStream {
 public:
  // Opens the stream to the port's path: a device directly, anything else
  // through the file layer at Finish. Throws FileError when it cannot.
  explicit PrinterStream(const PrinterPort& port);
  // An unfinished stream leaves the target as it was (a device is closed).
  ~PrinterStream();
  PrinterStream(const PrinterStream&) = delete;
  PrinterStream& operator=(const PrinterStream&) = delete;

  // Sends `bytes`. Throws FileError on a failing write.
  void Write(std::span<const std::uint8_t> bytes);
  // Ends the stream: a file is written, flushed to the disk and renamed into
  // place, a device is closed. Throws FileError when that fails.
  void Finish();

  bool IsDevice() const { return device_; }

 private:
  [[noreturn]] void Fail(bool diskFull = false);
  void CloseDevice();

  std::string name_;                   // as given, for messages
  std::vector<std::uint8_t> pending_;  // a file's bytes until Finish
  int fd_ = -1;                        // an open device
  bool device_ = false;
  bool finished_ = false;
};

}  // namespace quavel
