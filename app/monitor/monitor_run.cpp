// The monitor's run; see monitor_run.h.
//
// Listening reads the converter's discriminator once every 512 us of the
// input and feeds the header detector. A picture is received from a cut
// where the operator's receive on a recording of it alone would have begun
// (SSTV: early in the header's leader, SstvCut) or early in the fax start
// signal, where the recorded autostart choice finds that signal itself
// (FaxCut). The routine runs on the audio from the cut as the
// operator program runs it on a recording cut there. While a picture is
// received nothing else is listened for; listening resumes where the routine
// stopped.
#include "app/monitor/monitor_run.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <optional>

#include "app/monitor/colour_reception.h"
#include "app/monitor/header_detector.h"
#include "app/monitor/hooks.h"
#include "app/monitor/lost_header.h"
#include "app/monitor/picture_modes.h"
#include "app/monitor/picture_store.h"
#include "app/monitor/segment_receiver.h"
#include "app/monitor/sstv_cut.h"
#include "app/monitor/stream_buffer.h"
#include "colour/colour_receiver.h"
#include "engine/fax_windows.h"
#include "engine/sstv_modes.h"
#include "platform/device/interface_device.h"
#include "platform/dsp/discriminator.h"
#include "platform/file_error.h"

namespace quavel::monitor {

namespace {

constexpr double kBitSeconds = 0.030;
// Held behind the listening: a header, or the first whole lines of a
// picture found by its line rhythm (four lines of the longest mode and more).
constexpr double kListenHistorySeconds = 8.0;
// At the end of the input, how long hooks still running may take to end
// before the run ends without them; and how long the queued ones wait for a
// hook to end (and free its place) before they are told as not run.
constexpr int kHookGraceMs = 2000;
constexpr int kHookStallMs = 60000;
// While listening, how often (in readings, 512 us of input each) ended hooks
// are collected and queued ones started.
constexpr std::int64_t kHookPumpReadings = 1024;

class Monitor {
 public:
  Monitor(const MonitorOptions& options, AudioInput& input, std::ostream& out, std::ostream& err,
          const std::atomic<bool>& stop)
      : options_(options),
        input_(input),
        stream_(input),
        rate_(input.SampleRate()),
        log_(out, options.log),
        err_(err),
        stop_(stop),
        store_(options.outDir, err),
        startUtc_(input.StartUtc().value_or(std::time(nullptr))) {
    if (options.exec) hooks_.emplace(*options.exec, store_.PathOf("hooks.log"));
  }

  void Run() {
    ListUnlisted();
    SetGalleryRunning(true);
    std::int64_t from = 0;
    while (!stop_.load()) {
      const std::optional<std::int64_t> next = ListenFrom(from);
      if (!next) break;
      from = *next;
    }
    summary_.inputSeconds = static_cast<double>(stream_.End()) / rate_;
    if (!input_.Error().empty()) {
      summary_.inputFailed = true;
      err_ << "quavel-monitor: " << input_.Error() << '\n';
      log_.Event(UtcAt(stream_.End()), summary_.inputSeconds, "error", input_.Error(), {{"error", input_.Error()}});
    }
    if (input_.SamplesLost() > 0) {
      const std::string text = "the sound card ran " + Fixed1(static_cast<double>(input_.SamplesLost()) / rate_) +
                               " s ahead of the monitor; that audio was skipped";
      log_.Event(UtcAt(stream_.End()), summary_.inputSeconds, "error", text, {{"error", text}});
    }
    if (hooks_) TellHooks(hooks_->Finish(kHookStallMs, kHookGraceMs, stop_), stream_.End());
    TellNotRun();
    SetGalleryRunning(false);
  }

  MonitorSummary Summary() const { return summary_; }
  void LogSummary(double wallSeconds) {
    const double inputS = summary_.inputSeconds;
    std::string text = std::to_string(summary_.pictures) + (summary_.pictures == 1 ? " picture" : " pictures");
    if (summary_.partial) text += " (" + std::to_string(summary_.partial) + " partial)";
    text += ", " + std::to_string(summary_.unsupported) + " unsupported headers, " +
            std::to_string(summary_.fileErrors) + " file errors; " + OffsetText(inputS) + " of input";
    if (wallSeconds > 0) {
      char speed[64];
      std::snprintf(speed, sizeof speed, " in %.2f s (%.0f times real time)", wallSeconds, inputS / wallSeconds);
      text += speed;
    }
    if (hooks_ && hooks_->Running()) text += "; " + std::to_string(hooks_->Running()) + " hooks still running";
    if (hooks_ && hooks_->Queued()) text += "; " + std::to_string(hooks_->Queued()) + " hooks not run";
    log_.Event(UtcAt(stream_.End()), inputS, stop_.load() ? "stopped" : "end", text,
               {{"pictures", static_cast<long long>(summary_.pictures)},
                {"partial", static_cast<long long>(summary_.partial)},
                {"unsupported", static_cast<long long>(summary_.unsupported)},
                {"file_errors", static_cast<long long>(summary_.fileErrors)},
                {"input_s", inputS},
                {"wall_s", wallSeconds},
                {"hooks_running", static_cast<long long>(hooks_ ? hooks_->Running() : 0)},
                {"hooks_queued", static_cast<long long>(hooks_ ? hooks_->Queued() : 0)}});
  }

 private:
  std::time_t UtcAt(std::int64_t sample) const {
    return startUtc_ + static_cast<std::time_t>(std::floor(static_cast<double>(sample) / rate_));
  }
  double OffsetAt(std::int64_t sample) const { return static_cast<double>(sample) / rate_; }
  std::int64_t SampleOfReading(std::int64_t from, double reading) const {
    return from + static_cast<std::int64_t>(std::floor(reading * kReadingSeconds * rate_));
  }

  // Listens from sample `from` until a picture has been received (returns
  // where listening goes on) or the input ends (nullopt).
  std::optional<std::int64_t> ListenFrom(std::int64_t from) {
    SegmentWindow window(stream_, from);
    Discriminator discriminator(rate_);
    HeaderDetector detector;
    RhythmWatch rhythm;
    const auto history = static_cast<std::int64_t>(kListenHistorySeconds * rate_);
    for (std::int64_t k = 0; !stop_.load(); ++k) {
      const DeviceTime t(k * kClockPeriod.Nanoseconds());
      const std::int64_t at = from + SampleIndexAt(t, rate_);
      stream_.KeepFrom(at - history);
      if (hooks_ && k % kHookPumpReadings == 0) TellHooks(hooks_->Pump(), at);
      const DiscriminatorReading r = discriminator.ReadingAt(t, window);
      if (stream_.EndedAt(at)) return std::nullopt;
      const HeaderDetector::Result heard = detector.Feed(r.frequencyHz, r.amplitude >= kSilenceAmplitude);
      const double atS = OffsetAt(from) + static_cast<double>(k) * kReadingSeconds;
      if (const auto found = rhythm.Feed(atS, r.frequencyHz, r.amplitude >= kSilenceAmplitude, quietUntilS_)) {
        if (const auto picture = PlaceHeaderless(stream_, *found, OffsetAt(std::max(from, at - history))))
          return ReceiveHeaderless(*picture);
        rhythm.Reset();
      }
      if (heard.header) {
        const std::int64_t stopEnd = SampleOfReading(from, heard.header->stopBitEnd);
        const std::int64_t headerStart = SampleOfReading(from, heard.header->headerStart);
        const int code = heard.header->visCode;
        QuietAfterHeader(code, stopEnd);
        const std::optional<PictureMode> mode = ModeOfVis(code);
        if (!mode || !Received(*mode)) {
          ++summary_.unsupported;
          log_.Event(UtcAt(headerStart), OffsetAt(headerStart), "heard",
                     VisName(code) + " (VIS " + std::to_string(code) + "), not received",
                     {{"mode", VisName(code)}, {"vis", static_cast<long long>(code)}, {"received", false}});
          continue;
        }
        log_.Event(UtcAt(headerStart), OffsetAt(headerStart), "header",
                   std::string(mode->name) + " (VIS " + std::to_string(code) + ")",
                   {{"mode", std::string(mode->name)}, {"vis", static_cast<long long>(code)}});
        const HeardHeader placed{headerStart, stopEnd - static_cast<std::int64_t>(10 * kBitSeconds * rate_),
                                 heard.header->leader};
        return Receive(*mode, SstvCut(placed, rate_, TimedLeaderStart(stream_, placed)), headerStart,
                       ColourSide{.from = stopEnd, .range = options_.range});
      }
      if (heard.fax) {
        const std::int64_t begins = SampleOfReading(from, static_cast<double>(heard.fax->windowStart));
        log_.Event(UtcAt(begins), OffsetAt(begins), "fax", "fax start signal", {{"mode", std::string(FaxMode().name)}});
        quietUntilS_ = OffsetAt(begins) + FaxMode().pictureSeconds;
        return Receive(FaxMode(), FaxCut(begins), begins);
      }
    }
    return std::nullopt;
  }

  // Where to start the fax receive routine, from `begins` (its start signal's
  // first window) up to kFaxCutRangeS later. The routine runs TapeLead before
  // the cut (silence), counts the start signal in windows of
  // kFaxStartWindowPeriods clock periods from its own start, waits
  // kFaxStartWaitPeriods after the first window that passes, and then begins
  // at the next dark run, a phasing line's sync. The cut is placed so that
  // moment falls midway between two syncs, so a start a little earlier or
  // later (the operator's key) gives the same picture.
  std::int64_t FaxCut(std::int64_t begins) {
    constexpr double kFaxCutRangeS = 1.0;
    constexpr double kWindowS = kFaxStartWindowPeriods * kReadingSeconds;
    const double leadS = TapeLead(rate_).Seconds();
    // The first window with (nearly) nothing of the silence before the cut.
    const double passingWindowEndS = -leadS + (std::ceil((leadS - 0.001) / kWindowS) + 1) * kWindowS;
    const double searchFromS = passingWindowEndS + kFaxStartWaitPeriods * kReadingSeconds;  // from the cut
    const double lookS = searchFromS + kFaxCutRangeS + 1.0;
    const PictureMode& fax = FaxMode();
    stream_.KeepFrom(begins);
    const auto end = begins + static_cast<std::int64_t>(lookS * rate_);
    std::vector<double> starts;  // seconds from `begins`
    for (double syncEnd : ScanSyncs(stream_, begins, end, fax.syncSeconds).syncEnds)
      starts.push_back(syncEnd - fax.syncSeconds);
    if (starts.empty()) return begins;
    // The passing window must lie in the start signal, which ends where the
    // phasing lines' syncs begin.
    const double latest = std::min(kFaxCutRangeS, starts.front() - passingWindowEndS - 0.05);
    double bestAt = 0, bestDistance = -1;
    for (double at = 0; at <= latest; at += 0.005) {
      double distance = 1e9;
      for (double s : starts) distance = std::min(distance, std::abs(s - (at + searchFromS)));
      if (distance > bestDistance) {
        bestDistance = distance;
        bestAt = at;
      }
    }
    return begins + static_cast<std::int64_t>(bestAt * rate_);
  }

  // Receives, fits, saves; returns where listening goes on. `side`: where a
  // colour mode's picture begins (from < 0: none).
  std::int64_t Receive(const PictureMode& mode, std::int64_t cut, std::int64_t begins, const ColourSide& side = {},
                       const HeaderlessPicture* headerless = nullptr) {
    stream_.KeepFrom(begins);
    const double limit = headerless ? HeaderlessLimitSeconds(*headerless) : 2 * mode.pictureSeconds + 10;
    Reception chosen = ReceivePicture(stream_, mode, cut, side, options_.clockPpm.value_or(0), stop_, limit);
    std::int64_t end = chosen.endSample;
    const PictureSyncs syncs = SyncsOf(stream_, mode, chosen, cut, end, side);
    const SyncScan& scan = syncs.scan;
    std::optional<double> fitted;
    std::optional<double> senderLineMs;
    if (!options_.clockPpm) {
      const ClockFit& fit = syncs.fit;
      if (fit.valid) fitted = fit.ppm;
      if (fit.valid && std::abs(fit.ppm) > kTimingDiffersAbovePpm)
        senderLineMs = mode.lineSeconds / (1 + fit.ppm * 1e-6) * 1e3;
      if (fit.valid && std::abs(fit.ppm) > kRefitAbovePpm && std::abs(fit.ppm) <= kClockPpmLimit && !stop_.load()) {
        Reception again =
            ReceivePicture(stream_, mode, cut, side, static_cast<int>(std::lround(fit.ppm)), stop_, limit);
        end = std::max(end, again.endSample);
        // The straighter of the two is the one whose clock matches the
        // picture's syncs: the second, unless it was cut off sooner. (Matching
        // each row against the one above does not tell: the routines resync
        // every line to one clock period, and the row shifts add up to a
        // random walk.)
        const bool keepAgain = !again.partial || chosen.partial;
        log_.Event(UtcAt(cut), OffsetAt(cut), "clock",
                   FitText(fit, mode, senderLineMs) + "; received again" +
                       (keepAgain ? "" : ", first reception kept (the second lost lines)"),
                   {{"ppm", fit.ppm}, {"syncs", static_cast<long long>(fit.pulses)}, {"again", keepAgain}});
        if (keepAgain) chosen = std::move(again);
      } else if (!fit.valid) {
        log_.Event(UtcAt(cut), OffsetAt(cut), "clock",
                   "not fitted (" + std::to_string(scan.syncEnds.size()) + " syncs found)",
                   {{"syncs", static_cast<long long>(scan.syncEnds.size())}, {"again", false}});
      } else {
        log_.Event(UtcAt(cut), OffsetAt(cut), "clock",
                   FitText(fit, mode, senderLineMs) +
                       (std::abs(fit.ppm) > kClockPpmLimit ? ", beyond the interface clock's range" : ""),
                   {{"ppm", fit.ppm}, {"syncs", static_cast<long long>(fit.pulses)}, {"again", false}});
      }
    }
    PictureFacts facts;
    facts.utc = UtcAt(begins);
    facts.offsetS = OffsetAt(begins);
    facts.mode = mode.name;
    facts.slug = mode.slug;
    facts.fax = mode.family == ModeFamily::Fax;
    facts.durationS = static_cast<double>(chosen.endSample - begins) / rate_;
    facts.clockPpm = options_.clockPpm ? std::optional<double>(*options_.clockPpm) : fitted;
    facts.senderLineMs = senderLineMs;
    facts.snrDb = SnrDb(scan);
    if (chosen.tuningHz != 0) facts.tuningHz = chosen.tuningHz;
    facts.partial = chosen.partial;
    if (headerless && mode.engineMode != 0) PlaceHeaderlessRows(*chosen.banks, *headerless, mode);
    if (mode.family != ModeFamily::Fax)
      if (const auto id = ReadFskIdAfter(stream_, PictureEnd(mode, chosen, side))) {
        facts.call = id->call;
        end = std::max(end, id->endSample);
        log_.Event(UtcAt(id->endSample), OffsetAt(id->endSample), "fskid", "FSK ID " + id->call, {{"call", id->call}});
      }
    Save(chosen, facts, cut, FirstColumnOf(mode), mode.engineMode != 0);
    return end;
  }

  // Where the picture ends in the stream: the colour receiver's end, else
  // its nominal length after the header at the clock received with, else
  // where the routine stopped.
  std::int64_t PictureEnd(const PictureMode& mode, const Reception& picture, const ColourSide& side) const {
    if (picture.colour) return ColourEndSample(*picture.colour, side, picture.clockPpm, rate_);
    if (side.from < 0 || !side.afterHeader) return picture.endSample;
    return side.from +
           static_cast<std::int64_t>(mode.pictureSeconds / (1 + picture.clockPpm * 1e-6) * rate_);
  }

  // The rhythm detector stays quiet over the picture a header announced.
  void QuietAfterHeader(int code, std::int64_t stopEnd) {
    double seconds = 0;
    if (const auto mode = ModeOfVis(code)) seconds = mode->pictureSeconds + mode->lineSeconds;
    if (const colour::ColourMode* colourMode = colour::ColourModeOfVis(code))
      seconds = std::max(seconds, colour::PictureSeconds(*colourMode) + colour::LineMs(*colourMode) / 1000);
    quietUntilS_ = std::max(quietUntilS_, OffsetAt(stopEnd) + seconds);
  }

  // A picture found by its line rhythm, from its first whole line held: the
  // engine's modes by their routine (and a colour mode's in colour too), the
  // other colour modes by the colour receiver. Returns where listening goes
  // on.
  std::int64_t ReceiveHeaderless(const HeaderlessPicture& picture) {
    quietUntilS_ = picture.endS + picture.lineS;
    const int code = picture.mode.visCode;
    const auto begins = static_cast<std::int64_t>(std::floor(picture.firstLineStartS * rate_));
    const std::string name = VisName(code);
    const std::string from = " (no header, from line " + std::to_string(picture.firstLine) + ")";
    const LogFields fields{{"mode", name},
                           {"vis", static_cast<long long>(code)},
                           {"header", false},
                           {"first_line", static_cast<long long>(picture.firstLine)}};
    const std::optional<PictureMode> mode = ModeOfVis(code);
    const auto end = static_cast<std::int64_t>(std::ceil(picture.endS * rate_));
    if (!mode || !Received(*mode)) return end;
    log_.Event(UtcAt(begins), OffsetAt(begins), "header", name + from, fields);
    const ColourSide side{.from = begins, .line = picture.firstLine, .afterHeader = false, .range = options_.range};
    const std::int64_t cut = mode->engineMode != 0 ? HeaderlessCut(picture, rate_) : begins;
    return std::max(end, Receive(*mode, cut, begins, side, &picture));
  }

  // "fitted -150 ppm over 98 syncs", or, for a line period far from the
  // mode's, "sender's timing differs from the mode's: line 66.90 ms (the
  // mode's 66.56 ms) over 98 syncs".
  static std::string FitText(const ClockFit& fit, const PictureMode& mode, const std::optional<double>& lineMs) {
    const std::string over = " over " + std::to_string(fit.pulses) + " syncs";
    if (!lineMs) return "fitted " + SignedPpm(fit.ppm) + " ppm" + over;
    return "sender's timing differs from the mode's: line " + Fixed2(*lineMs) + " ms (the mode's " +
           Fixed2(mode.lineSeconds * 1e3) + " ms)" + over;
  }

  // The frame column at which the mode's receive routine puts a line's first
  // pixel; 0 for the fax.
  static int FirstColumnOf(const PictureMode& mode) {
    for (const SstvReceivePlan& plan : kSstvReceivePlans)
      if (ModeByte(plan.mode) == mode.engineMode) return plan.firstColumn;
    return 0;
  }

  static std::string Fixed1(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", v);
    return text;
  }
  static std::string Fixed2(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
  }

  static std::string Absolute(const std::string& path) {
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(path, ec);
    return ec ? path : absolute.string();
  }

  // `greyToo`: a colour picture of a mode the operator program receives
  // keeps the routine's frame as a grey PNG beside it.
  void Save(const Reception& picture, const PictureFacts& facts, std::int64_t cut, int firstColumn, bool greyToo) {
    const std::int64_t endSample = picture.endSample;
    try {
      const std::optional<RgbImage> colour =
          picture.colour ? std::optional<RgbImage>(ImageOf(picture.colour->picture)) : std::nullopt;
      const SavedPicture saved = store_.Save(*picture.banks, facts, firstColumn, colour ? &*colour : nullptr, greyToo);
      ++summary_.pictures;
      if (facts.partial) ++summary_.partial;
      std::string files = saved.png;
      LogFields fields{{"mode", facts.mode},
                       {"png", store_.PathOf(saved.png)},
                       {"partial", facts.partial},
                       {"duration_s", facts.durationS},
                       {"snr_db", facts.snrDb},
                       {"cut_sample", static_cast<long long>(cut)},
                       {"clock_ppm_used", static_cast<long long>(picture.clockPpm)}};
      if (facts.call) fields.emplace_back("call", *facts.call);
      if (facts.clockPpm) fields.emplace_back("ppm", *facts.clockPpm);
      if (facts.senderLineMs) fields.emplace_back("line_ms", *facts.senderLineMs);
      if (facts.tuningHz) fields.emplace_back("tuning_hz", *facts.tuningHz);
      std::vector<std::string> paths{Absolute(store_.PathOf(saved.png))};
      for (std::size_t i = 0; i < saved.pictureFiles.size(); ++i) {
        files += " " + saved.pictureFiles[i];
        fields.emplace_back(i == 0 ? "file" : "file2", store_.PathOf(saved.pictureFiles[i]));
        paths.push_back(Absolute(store_.PathOf(saved.pictureFiles[i])));
      }
      if (!saved.greyPng.empty()) {
        files += " " + saved.greyPng;
        fields.emplace_back("grey_png", store_.PathOf(saved.greyPng));
        paths.push_back(Absolute(store_.PathOf(saved.greyPng)));
      }
      log_.Event(UtcAt(endSample), OffsetAt(endSample), "saved",
                 facts.mode + (facts.partial ? " (partial)" : "") + ": " + files, fields);
      if (saved.galleryError) {
        ++summary_.fileErrors;
        err_ << "quavel-monitor: " << *saved.galleryError << '\n';
        log_.Event(UtcAt(endSample), OffsetAt(endSample), "error", *saved.galleryError + " (the picture is saved)",
                   {{"error", *saved.galleryError}});
      }
      RunHook(paths, endSample);
    } catch (const FileError& error) {
      ++summary_.fileErrors;
      err_ << "quavel-monitor: " << error.what() << '\n';
      log_.Event(UtcAt(endSample), OffsetAt(endSample), "error", error.what(), {{"error", std::string(error.what())}});
    }
  }

  void RunHook(const std::vector<std::string>& paths, std::int64_t at) {
    if (hooks_) TellHooks(hooks_->Queue(paths), at);
  }

  // Logs the hooks that failed or could not be run.
  void TellHooks(const HookNews& news, std::int64_t at) {
    for (const std::string& error : news.startErrors) {
      log_.Event(UtcAt(at), OffsetAt(at), "hook", error, {{"error", error}});
      err_ << "quavel-monitor: " << error << '\n';
    }
    for (const HookEnded& e : news.ended) {
      if (e.ok) continue;
      log_.Event(UtcAt(at), OffsetAt(at), "hook", e.program + " (pid " + std::to_string(e.pid) + ") failed: " + e.how,
                 {{"program", e.program}, {"pid", static_cast<long long>(e.pid)}, {"error", e.how}});
    }
  }

  // The queued hooks left at the end (a stop asked, or no hook ended for
  // kHookStallMs), told in one line: they are never started.
  void TellNotRun() {
    if (!hooks_ || hooks_->Queued() == 0) return;
    const std::string error = std::to_string(hooks_->Queued()) + " runs of " + *options_.exec +
                              " not started: " + (stop_.load() ? "the monitor was stopped" : "no earlier run ended");
    log_.Event(UtcAt(stream_.End()), OffsetAt(stream_.End()), "hook", error, {{"error", error}});
    err_ << "quavel-monitor: " << error << '\n';
  }

  // The gallery page reloads itself while the run goes on. A page that
  // cannot be rewritten for that is told, not counted a file error: every
  // picture stays saved and listed.
  void SetGalleryRunning(bool running) {
    try {
      store_.SetRunning(running);
    } catch (const FileError& error) {
      err_ << "quavel-monitor: " << error.what() << '\n';
      const std::int64_t at = running ? 0 : stream_.End();
      log_.Event(UtcAt(at), OffsetAt(at), "error", error.what(), {{"error", std::string(error.what())}});
    }
  }

  // Pictures an earlier run saved but did not list go into the gallery.
  void ListUnlisted() {
    try {
      store_.ListUnlisted();
    } catch (const FileError& error) {
      ++summary_.fileErrors;
      err_ << "quavel-monitor: " << error.what() << '\n';
      log_.Event(UtcAt(0), 0, "error", error.what(), {{"error", std::string(error.what())}});
    }
  }

  const MonitorOptions& options_;
  AudioInput& input_;
  StreamBuffer stream_;
  int rate_;
  EventLog log_;
  std::ostream& err_;
  const std::atomic<bool>& stop_;
  PictureStore store_;
  std::time_t startUtc_;
  std::optional<HookRunner> hooks_;
  MonitorSummary summary_;
  double quietUntilS_ = 0;  // no line rhythm is looked for before this (a picture received)
};

}  // namespace

int RunMonitor(const MonitorOptions& options, AudioInput& input, std::ostream& out, std::ostream& err,
               const std::atomic<bool>& stop, MonitorSummary* summary) {
  const auto wallStart = std::chrono::steady_clock::now();
  Monitor monitor(options, input, out, err, stop);
  monitor.Run();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  monitor.LogSummary(wall);
  if (summary) *summary = monitor.Summary();
  const MonitorSummary result = monitor.Summary();
  return result.fileErrors > 0 || result.inputFailed ? kExitSaveFailed : kExitOk;
}

}  // namespace quavel::monitor
