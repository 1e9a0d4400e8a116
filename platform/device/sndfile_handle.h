// Owning handle for a libsndfile stream.
#pragma once

#include <sndfile.h>

#include <memory>

namespace quavel {

struct SndfileCloser {
  void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

}  // namespace quavel
