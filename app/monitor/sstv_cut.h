// Where the monitor starts an SSTV receive routine after a header: where the
// operator's receive on a recording of the picture alone, starting with its
// header, would have begun, so the monitor's frame holds the same rows as the
// menu's.
//
// The routine's first sync wait arms on the first pulse it hears and every
// later pulse starts a row, header pulses included: a start in the middle of
// the stop bit loses the rows that the break and the start bit give on such
// a recording. A start anywhere inside the first leader (1900 Hz, no pulse)
// gives that recording's rows, whatever came before; without a leader, a
// start just before the start bit gives what a start in the silence of the
// program's own lead-in gives.
//
// Which readings the routine takes depends on where the cut falls against
// the clock's 512 us grid: a row's pixels move by one where a sync's end
// crosses a reading. So the cut is put a whole number of clock periods after
// the leader's first instant, timed from the header's three large steps
// (leader to break, break to leader, leader to start bit), to within a small
// part of a sample: the routine then reads what it reads on the recording
// alone. Without that timing the cut goes on a common phase of the sample and
// clock grids counted from the stream's first sample, so a recording that
// starts on that phase is still read at the same instants.
#pragma once

#include <cstdint>
#include <optional>

#include "app/monitor/stream_buffer.h"

namespace quavel::monitor {

// The header as heard, in samples of the stream.
struct HeardHeader {
  std::int64_t start = 0;          // the leader's first sample, or the start bit's without one
  std::int64_t startBitStart = 0;  // the start bit's first sample
  bool leader = false;
};

// The leader's first instant in samples of the stream (a fraction of a
// sample finer than the detector's), from the header's large steps near
// where `header` places them; nullopt without a leader or where a step is
// not found where the header's timing puts it.
std::optional<double> TimedLeaderStart(StreamBuffer& stream, const HeardHeader& header);

// The first sample the receive routine reads, at sample rate `rateHz`;
// `leaderStart` as TimedLeaderStart gives it.
std::int64_t SstvCut(const HeardHeader& header, int rateHz, std::optional<double> leaderStart);

}  // namespace quavel::monitor
