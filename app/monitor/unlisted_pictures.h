// Pictures saved in a folder but named by no ledger record: a run stopped
// between saving a picture and listing it leaves them so. Their facts are
// told as far as their files tell: the picture file's number and kind, the
// PNG's name (UTC time, mode, partial) where a PNG of the same save is there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/monitor/picture_ledger.h"

namespace quavel::monitor {

struct FolderFile {
  std::string name;
  std::int64_t bytes = 0;
  double modifiedS = 0;  // modification time, seconds since 1970
};

// The files a picture's save writes together are modified within this many
// seconds of each other.
inline constexpr double kSameSaveSeconds = 30;

// The pictures among `files` that no record of `ledger` names, in the order
// of their numbers, each marked recovered. An empty file is a name another
// run has claimed and not yet written: never a picture.
std::vector<SavedPicture> UnlistedPictures(const std::vector<FolderFile>& files, const PictureLedger& ledger);

}  // namespace quavel::monitor
