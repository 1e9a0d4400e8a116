// The programs among other programs: FIFOs at the printer, at the recording
// and as the key script; key scripts that never end or are folders; a window
// asked for with no display server; messages quoting control characters;
// quavel-pic outputs that name their input and page streams too long to be
// pages. Grouped by cause, each run through the built binaries.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/png_file.h"
#include "store/formats/memory_image.h"
#include "tests/store/store_helpers.h"
#include "tests/support/run_binary.h"
#include "tests/support/run_pic.h"
#include "tests/support/sstv_signal.h"
#include "tests/support/test_rig.h"
#include "tests/support/tone_writer.h"

namespace quavel::test {
namespace {

namespace fs = std::filesystem;

// The tests copy this map and override single keys, as FifoPrinter does with QUAVEL_PRINTER. It is
// const, so no test can change the settings another one starts from.
const std::map<std::string, std::string> kHeadless{
    {"QUAVEL_DISPLAY", "headless"}, {"QUAVEL_RX", "silence"}, {"QUAVEL_TX", "none"}};

// A fax pair of a grey wedge, as the program's files.
std::map<std::string, std::string> WedgePair() {
  Banks banks;
  // The cast keeps the low 8 bits, so the ramp 0..255 repeats 256 times through the 65536 bytes:
  // byte 255 is 255, byte 256 is 0 and byte 300 is 44. Both banks get the same bytes.
  for (std::size_t i = 0; i < 65536; ++i) banks[kFaxBankLow][i] = banks[kFaxBankHigh][i] = static_cast<std::uint8_t>(i);
  const Bytes a = MemoryImageBytes(banks, kFaxBankLow), b = MemoryImageBytes(banks, kFaxBankHigh);
  return {{"wedge.a", std::string(a.begin(), a.end())}, {"wedge.b", std::string(b.begin(), b.end())}};
}

// A reader that takes `keep` bytes of a FIFO and then goes away.
void ReadSomeAndQuit(const std::string& fifo, std::size_t keep) {
  // Opening a FIFO for reading blocks until somebody opens it for writing, so the thread waits
  // here until the program turns to its printer.
  const int fd = ::open(fifo.c_str(), O_RDONLY);
  if (fd < 0) return;
  std::vector<char> buffer(keep);
  std::size_t got = 0;
  // One read may return less than was asked for, so the loop adds up the pieces until `keep` bytes
  // are in. Zero (the writer closed) or an error ends it early. The close afterwards leaves the
  // FIFO without a reader, and from then on a write to it raises SIGPIPE or fails with EPIPE.
  while (got < keep) {
    const ssize_t n = ::read(fd, buffer.data() + got, keep - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

// ---- A FIFO as the printer ------------------------------------------------

struct PrinterCase {
  const char* name;
  bool reader;  // a reader that takes a little and quits; else none at all
};

class FifoPrinter : public ::testing::TestWithParam<PrinterCase> {};

// Both cases must give the same error screen. With no reader at all, a plain blocking open for
// writing would never return, so NoReader also shows that the program does not wait there.
TEST_P(FifoPrinter, IsAWriteErrorAndTheProgramGoesOn) {
  TempDir scratch;
  const std::string fifo = (scratch.path() / "lp.fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  std::thread reader;
  // The reader has to be running before the program starts, because RunQuavelBinary returns only
  // with the finished result.
  if (GetParam().reader) reader = std::thread(ReadSomeAndQuit, fifo, 1000);
  BinaryRun run;
  run.environment = kHeadless;
  run.environment["QUAVEL_PRINTER"] = fifo;
  run.files = WedgePair();
  // The first dump is taken right after P, while the error line is on the screen. <Enter> answers
  // it, the second dump shows the fax menu again, and the two Q leave the program.
  run.keyScript = "1 L \"wedge\" <Enter> P {screen error.txt} <Enter> {screen menu.txt} Q Q";
  const BinaryResult result = RunQuavelBinary(run);
  // In the NoReader case the thread was never started, and joining it would throw. A started one
  // must be joined before any ASSERT can return, since destroying a joinable thread terminates the
  // test program.
  if (reader.joinable()) reader.join();
  EXPECT_EQ(result.status, 0) << "not a normal end (141 is SIGPIPE): " << result.stderrText;
  const auto error = result.File("error.txt");
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("Cannot write " + fifo), std::string::npos) << *error;
  EXPECT_NE(result.File("menu.txt").value_or("").find("<480 LINE FAX OPTIONS>"), std::string::npos);
  // Output that is written to a new file and then renamed over the target would leave a regular
  // file here, which S_ISFIFO tells apart from the FIFO.
  struct stat st {};
  EXPECT_TRUE(::stat(fifo.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) << "the FIFO was replaced";
}

// The lambda's result becomes the end of the test's name, so each `name` must be unique and made
// of letters, digits or underscores only.
INSTANTIATE_TEST_SUITE_P(Readers, FifoPrinter,
                         ::testing::Values(PrinterCase{"NoReader", false}, PrinterCase{"ReaderQuits", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- FIFOs at the start -----------------------------------------------------

TEST(FifoAtStart, ARecordingFifoWithNoWriterIsAnnouncedAndThenRead) {
  TempDir scratch;
  const std::string fifo = (scratch.path() / "rx.fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  ASSERT_TRUE(WriteToneWav("tone.wav", {{1500, 0.5}}));
  const Bytes wav = GetBytes("tone.wav");
  // The writer comes a while after the program has started.
  std::thread writer([&] {
    // The pause lets the program reach the FIFO while nobody is writing. With a writer already
    // there, it would have no reason to announce a wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    if (fd < 0) return;
    (void)!::write(fd, wav.data(), wav.size());
    ::close(fd);
  });
  BinaryRun run;
  run.environment = kHeadless;
  run.environment["QUAVEL_RX"] = fifo;
  run.keyScript = "";
  const BinaryResult result = RunQuavelBinary(run);
  writer.join();
  EXPECT_NE(result.stderrText.find("QUAVEL_RX: waiting for a program to write to " + fifo), std::string::npos)
      << result.stderrText;
  EXPECT_EQ(result.status, 3) << result.stderrText;  // the recording opened, the empty script ended
}

// A recording given through a FIFO (as QUAVEL_RX=<(cat rec.wav) does) is
// received as the same picture as from the file itself.
TEST(FifoAtStart, ARecordingThroughAFifoGivesTheSamePicture) {
  auto schedule = SstvSignal(SstvTestMode::RobotBw8, [](int, int dot, int line) {
    return 30 + 28 * std::sin(dot / 20.0) * std::cos(line / 15.0);
  });
  schedule.push_back({LevelHz(0), 0.5});
  std::vector<std::int16_t> pcm;
  // Samples are scaled to 16 bits and rounded to nearest, not cut off: 0.5 becomes 16383.5 and
  // then 16384. The result fits an int16 as long as v stays within -1..1.
  for (float v : SynthesiseTones(schedule)) pcm.push_back(static_cast<std::int16_t>(std::lround(v * 32767.0)));
  const std::string wav = WavFileBytes(pcm);
  const std::string keys = "2 1 S \"pic\" <Enter> Q Q";

  BinaryRun fromFile;
  fromFile.environment = kHeadless;
  fromFile.environment["QUAVEL_RX"] = "rec.wav";
  fromFile.files["rec.wav"] = wav;
  fromFile.keyScript = keys;
  const BinaryResult reference = RunQuavelBinary(fromFile);
  ASSERT_EQ(reference.status, 0) << reference.stderrText;
  const std::string picture = reference.File("pic.stv").value_or("");
  // Without this check two equally blank pictures would pass the comparison below. The cast
  // matters where plain char is signed: a byte of 128 or more would count as negative and be
  // missed.
  ASSERT_GT(std::count_if(picture.begin(), picture.end(), [](char c) { return static_cast<unsigned char>(c) > 20; }),
            10'000)
      << "the reference holds no picture";

  TempDir scratch;
  const std::string fifo = (scratch.path() / "rec.fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  // The temporary stream opens the FIFO, writes and closes within this one statement. The close
  // gives the program its end of file, and so the end of the recording.
  std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << wav; });
  BinaryRun fromFifo = fromFile;
  // With rec.wav gone from the run's files, the FIFO is the only place the recording can come
  // from.
  fromFifo.files.clear();
  fromFifo.environment["QUAVEL_RX"] = fifo;
  const BinaryResult piped = RunQuavelBinary(fromFifo);
  writer.join();
  ASSERT_EQ(piped.status, 0) << piped.stderrText;
  // The count above proves that the reference file exists, so a missing pic.stv in the piped run
  // cannot pass as equal.
  EXPECT_TRUE(piped.File("pic.stv") == reference.File("pic.stv")) << "the picture differs through the FIFO";
}

TEST(FifoAtStart, AKeyScriptFifoIsReadAsItsWriterGoesOn) {
  TempDir scratch;
  const std::string fifo = (scratch.path() / "keys.fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  const fs::path first = scratch.path() / "first.txt", second = scratch.path() / "second.txt";
  // A driving program: one line, then, once the program has carried it out
  // (its screen dump is there), the next.
  bool waitedForTheFirst = false;
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::ofstream keys(fifo);
    // The flush sends the line while the FIFO stays open. Left in the stream's buffer, it would
    // reach the program only together with the second line.
    keys << "{screen " << first.string() << "}\n" << std::flush;
    // Waits at most 500 times 20 ms, about 10 s. A program that reads up to the end of file before
    // acting therefore fails the test instead of hanging it.
    for (int i = 0; i < 500 && !fs::exists(first); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // A plain bool is enough: the test reads it only after join, which orders this write before
    // that read.
    waitedForTheFirst = fs::exists(first);
    keys << "{screen " << second.string() << "}\n" << std::flush;
  });
  // keyScript stays unset here, because QUAVEL_KEYS itself names the FIFO.
  BinaryRun run;
  run.environment = kHeadless;
  run.environment["QUAVEL_KEYS"] = fifo;
  const BinaryResult result = RunQuavelBinary(run);
  writer.join();
  EXPECT_NE(result.stderrText.find("QUAVEL_KEYS: waiting for a program to write to"), std::string::npos);
  EXPECT_EQ(result.status, 3) << result.stderrText;
  EXPECT_TRUE(waitedForTheFirst) << "the first line was not carried out before the second was written";
  EXPECT_TRUE(fs::exists(second));
}

TEST(FifoAtStart, AStreamedScriptThatGoesWrongEndsWithStatus2) {
  TempDir scratch;
  const std::string fifo = (scratch.path() / "keys.fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  std::thread writer([&] { std::ofstream(fifo) << "{screen ok.txt}\n<NoSuchKey>\n"; });
  BinaryRun run;
  run.environment = kHeadless;
  run.environment["QUAVEL_KEYS"] = fifo;
  const BinaryResult result = RunQuavelBinary(run);
  writer.join();
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.stderrText.find("line 2, column 1"), std::string::npos) << result.stderrText;
  EXPECT_TRUE(result.File("ok.txt")) << "the good first line was not carried out";
}

// Runs quavel headless with `bytes` written in one go into a FIFO named in
// `variable` (QUAVEL_KEYS or QUAVEL_RX); `extra` adds to the environment.
BinaryResult RunWithFifo(const std::string& variable, const std::string& bytes, const BinaryRun& extra) {
  TempDir scratch;
  const std::string fifo = (scratch.path() / "in.fifo").string();
  EXPECT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  std::thread writer([&] {
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    if (fd < 0) return;
    (void)!::write(fd, bytes.data(), bytes.size());
    ::close(fd);
  });
  BinaryRun run = extra;
  run.environment.insert(kHeadless.begin(), kHeadless.end());
  run.environment[variable] = fifo;
  BinaryResult result = RunQuavelBinary(run);
  writer.join();
  return result;
}

// A streamed line of 64 KiB is taken; one byte more is refused, also when
// the whole line and its end arrive in one write.
TEST(FifoAtStart, AStreamedLineOver64KiBIsRefusedHoweverItArrives) {
  const std::string shot = "{screen ok.txt}";
  for (const std::size_t length : {std::size_t{65536}, std::size_t{65537}, std::size_t{100000}}) {
    SCOPED_TRACE(length);
    const std::string line = std::string(length - shot.size(), ' ') + shot + "\n";
    const BinaryResult result = RunWithFifo("QUAVEL_KEYS", line, {});
    if (length <= 65536) {
      EXPECT_EQ(result.status, 3) << result.stderrText;  // the script ran to its end
      EXPECT_TRUE(result.File("ok.txt"));
    } else {
      EXPECT_EQ(result.status, 2) << result.stderrText;
      EXPECT_NE(result.stderrText.find("line 1 is longer than 65536 bytes"), std::string::npos) << result.stderrText;
      EXPECT_FALSE(result.File("ok.txt"));
    }
  }
}

// A WAV stream whose header gives no length (as a program writing into a
// pipe makes it): `seconds` of silence at 8000 Hz, 8 bits.
std::string UnknownLengthWav(int seconds) {
  const auto word = [](std::uint32_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
  };
  return "RIFF" + word(0xFFFFFFFF, 4) + "WAVEfmt " + word(16, 4) + word(1, 2) + word(1, 2) + word(8000, 4) +
         word(8000, 4) + word(1, 2) + word(8, 2) + "data" + word(0xFFFFFFFF, 4) +
         std::string(static_cast<std::size_t>(8000 * seconds), '\x80');
}

// A start past the end of a stream of unknown length cannot be refused at
// start; when the stream turns out to end before it, the run says so.
TEST(FifoAtStart, AStartPastTheEndOfAStreamOfUnknownLengthIsSaid) {
  for (const char* start : {"1", "10"}) {
    SCOPED_TRACE(start);
    BinaryRun run;
    run.environment["QUAVEL_RX_START"] = start;
    run.keyScript = "2 3 {q} Q Q Q";  // a Robot 36 reception ended by q
    const BinaryResult result = RunWithFifo("QUAVEL_RX", UnknownLengthWav(3), run);
    EXPECT_EQ(result.status, 0) << result.stderrText;
    const bool said = result.stderrText.find("QUAVEL_RX_START: 0:10 is past the end of ") != std::string::npos &&
                      result.stderrText.find("in.fifo; nothing of it was received") != std::string::npos;
    EXPECT_EQ(said, std::string(start) == "10") << result.stderrText;
  }
}

TEST(FifoAtStart, AnImportFromAFifoIsAnnouncedAndThenRead) {
  TempDir scratch;
  ASSERT_EQ(::mkfifo("in.png", 0666), 0);
  RgbImage image;
  image.width = image.height = 8;
  image.rgb.assign(8 * 8 * 3, 200);
  ASSERT_TRUE(WritePng("grey.png", image));
  const Bytes png = GetBytes("grey.png");
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const int fd = ::open("in.png", O_WRONLY);
    if (fd < 0) return;
    (void)!::write(fd, png.data(), png.size());
    ::close(fd);
  });
  const PicRun run = RunPic({"import", "--sstv", "in.png", "out"});
  writer.join();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("waiting for a program to write to in.png"), std::string::npos) << run.err;
  EXPECT_TRUE(fs::exists("out.stv"));
}

// ---- Key scripts that are no scripts ---------------------------------------

TEST(KeyScriptRefused, EndlessDevicesFoldersAndHugeFilesAreStatus2WithOneLine) {
  TempDir scratch;
  fs::create_directory("folder");
  {
    std::ofstream huge("huge.txt");
    // One byte more than 1 MiB: 1048577 characters.
    huge << std::string((1 << 20) + 1, 'A');
  }
  struct Case {
    std::string path, says;
  };
  // /dev/zero never ends, so its limit has to take effect during reading. The bytes of
  // /dev/urandom differ on each run and so may the complaint, which is why only the variable and
  // the path are looked for.
  for (const Case& c :
       {Case{"/dev/zero", "is longer than 65536 bytes"}, Case{"/dev/urandom", "QUAVEL_KEYS: /dev/urandom"},
        Case{(scratch.path() / "folder").string(), "is a folder"},
        Case{(scratch.path() / "huge.txt").string(), "too long for a key script"}}) {
    SCOPED_TRACE(c.path);
    BinaryRun run;
    run.environment = kHeadless;
    run.environment["QUAVEL_KEYS"] = c.path;
    const BinaryResult result = RunQuavelBinary(run);
    EXPECT_EQ(result.status, 2);
    // Exactly one line also means that no raw line break from the random bytes may get into the
    // message.
    EXPECT_EQ(Lines(result.stderrText).size(), 1u) << result.stderrText;
    EXPECT_NE(result.stderrText.find(c.says), std::string::npos) << result.stderrText;
    EXPECT_TRUE(result.FilesWritten().empty());
  }
}

// ---- A window with nothing to show it --------------------------------------

TEST(NoDisplayServer, AWindowIsRefusedAtStart) {
  // Both are SDL drivers that start without any screen, so a successful SDL start alone does not
  // prove that a window can be seen.
  for (const char* driver : {"offscreen", "dummy"}) {
    SCOPED_TRACE(driver);
    BinaryRun run;
    run.environment = {
        {"QUAVEL_DISPLAY", "window"}, {"SDL_VIDEODRIVER", driver}, {"QUAVEL_RX", "silence"}, {"QUAVEL_TX", "none"}};
    const BinaryResult result = RunQuavelBinary(run);
    EXPECT_EQ(result.status, 2) << result.stderrText;
    ASSERT_EQ(Lines(result.stderrText).size(), 1u) << result.stderrText;
    EXPECT_NE(result.stderrText.find("QUAVEL_DISPLAY=headless"), std::string::npos) << result.stderrText;
  }
}

// ---- Control characters in messages ----------------------------------------

TEST(EscapedMessages, RefusedValuesAndKeyNamesReachTheTerminalEscaped) {
  // Two terminal sequences: the first sets the window title to "x" and ends with BEL, the second
  // clears the screen. Printed raw, they would act on the user's terminal.
  const std::string hostile = "\x1b]0;x\a\x1b[2J";
  struct Case {
    std::map<std::string, std::string> environment;
    std::optional<std::string> script;
  };
  std::map<std::string, std::string> pace = kHeadless;
  pace["QUAVEL_PACE"] = hostile;
  // The text arrives once as an environment value and once as a key name. The first case has an
  // empty script, which alone would end with status 3, so status 2 comes from the refused pace.
  for (const Case& c : {Case{pace, ""}, Case{kHeadless, "<" + hostile + ">"}}) {
    BinaryRun run;
    run.environment = c.environment;
    run.keyScript = c.script;
    const BinaryResult result = RunQuavelBinary(run);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.stderrText.find('\x1b'), std::string::npos) << "a raw escape reached the terminal";
    EXPECT_EQ(result.stderrText.find('\a'), std::string::npos);
    // The doubled backslashes look for the escapes as visible text. BEL must appear as \x07, not
    // as \a.
    EXPECT_NE(result.stderrText.find("\\x1b]0;x\\x07\\x1b[2J"), std::string::npos) << result.stderrText;
  }
  TempDir dir;
  const PicRun pic = RunPic({"export", "in\x1b[2J.stv", "out.png"});
  EXPECT_EQ(pic.status, 2);
  EXPECT_EQ(pic.err.find('\x1b'), std::string::npos) << pic.err;
  EXPECT_NE(pic.err.find("in\\x1b[2J.stv"), std::string::npos) << pic.err;
}

// A refused value that holds a line end stays one line, and the keying
// tool's lines are escaped as every other message.
TEST(EscapedMessages, ARefusedValueIsOneLineAndTheKeyingToolsLinesAreEscaped) {
  std::map<std::string, std::string> pace = kHeadless;
  pace["QUAVEL_PACE"] = "fast\nQUAVEL_TX: forged";
  BinaryRun run;
  run.environment = pace;
  run.keyScript = "";
  const BinaryResult result = RunQuavelBinary(run);
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(Lines(result.stderrText).size(), 1u) << result.stderrText;
  EXPECT_NE(result.stderrText.find("fast\\x0aQUAVEL_TX: forged"), std::string::npos) << result.stderrText;

  TempDir dir;
  ASSERT_EQ(::setenv("QUAVEL_PTT", "rts:/dev/no\x1b[2Jsuch\nline", 1), 0);
  const PicRun pic = RunPic({"ptt", "test"});
  ::unsetenv("QUAVEL_PTT");
  EXPECT_NE(pic.status, 0);
  EXPECT_EQ(pic.err.find('\x1b'), std::string::npos) << pic.err;
  EXPECT_EQ(Lines(pic.err).size(), 1u) << pic.err;
}

// ---- quavel-pic: outputs over inputs, streams too long ---------------------

TEST(PicRefusals, AnOutputThatIsAnInputIsRefusedAndTheInputKept) {
  TempDir dir;
  Banks banks;
  SaveBankFile(banks, "card.stv", kFrameBank);
  SaveBankFile(banks, "fx.a", kFaxBankLow);
  SaveBankFile(banks, "fx.b", kFaxBankHigh);
  PutBytes("lpt1.bin", Bytes{0x1B, 'E'});
  // A second name for the same file. Comparing paths cannot show that it is the input; only the
  // file's identity can.
  fs::create_hard_link("card.stv", "other-name.png");
  const std::set<std::string> before = AllNames();
  const std::map<std::string, Bytes> bytes{
      {"card.stv", GetBytes("card.stv")}, {"fx.b", GetBytes("fx.b")}, {"lpt1.bin", GetBytes("lpt1.bin")}};
  // CARD.STV differs from the input only in case, and "fx" stands for the pair fx.a and fx.b, so
  // fx.b is an input although it was not typed as one.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"export", "card.stv", "card.stv"},
                                               {"export", "card.stv", "CARD.STV"},
                                               {"export", "card.stv", "other-name.png"},
                                               {"export", "fx", "fx.b"},
                                               {"page", "lpt1.bin", "lpt1.bin"}}) {
    SCOPED_TRACE(args[1] + " -> " + args[2]);
    const PicRun run = RunPic(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("is the input"), std::string::npos) << run.err;
  }
  // The same set of names shows that no refused run left an output or a temporary file behind.
  EXPECT_EQ(AllNames(), before);
  for (const auto& [name, content] : bytes) EXPECT_EQ(GetBytes(name), content) << name;
}

TEST(PicRefusals, APageStreamLongerThanAPageIsRefusedUnread) {
  TempDir dir;
  // A sparse 3 GB file: reading it whole would need 3 GB of memory.
  { std::ofstream("huge.prn"); }
  // The wide type is needed because 3 << 30 is 3221225472, more than a 32-bit int holds. Growing
  // the file this way writes no data, so it takes up next to no disk space where sparse files are
  // supported.
  fs::resize_file("huge.prn", std::uintmax_t{3} << 30);
  const PicRun run = RunPic({"page", "huge.prn", "page.png"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("not a printed page"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists("page.png"));
}

}  // namespace
}  // namespace quavel::test
