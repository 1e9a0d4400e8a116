// The three commands of quavel-pic. Each reads and checks all of its input
// before it writes, and writes beside its outputs and renames them into
// place, so a failing command leaves no file behind. An output that is one of
// the command's inputs is refused. Failures throw FileError (files) or
// PclError (printer streams).
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "store/formats/sstv_frame_import.h"  // ColumnRange, kSstvSentByBoth

namespace quavel::pic {

// A printed page's stream is far shorter (a full 300-dpi page of raster is
// about 1 MiB); a longer file is refused before it is read whole.
inline constexpr std::size_t kMaxPageStreamBytes = std::size_t{64} << 20;

// A fax picture pair (IN.a and IN.b, named by IN or by either file) as a
// 512x480 grey PNG of the 16 levels (level g as grey 17 g); an SSTV picture
// (IN ending in ".stv") as a 320x200 grey PNG through the SSTV grey palette.
void ExportPicture(const std::string& input, const std::string& outputPng);

// "A:B" with 0 <= A <= B <= 319; nullopt otherwise.
std::optional<ColumnRange> ParseColumns(const std::string& text);

// Any PNG scaled to fit, keeping its aspect: a fax picture pair OUT.a, OUT.b
// of 16 levels on white, or with `sstv` OUT.stv with the picture in
// `columns` (default kSstvSentByBoth) of rows 0..199 on black, levels
// 0..60. A PNG of exactly 320x200 with no columns given becomes the whole
// SSTV frame unscaled.
void ImportPicture(const std::string& inputPng, const std::string& output, bool sstv,
                   std::optional<ColumnRange> columns = std::nullopt);

// Renders a printer stream into a grey PNG of its 300-dpi page.
void RenderPage(const std::string& stream, const std::string& outputPng);

}  // namespace quavel::pic
