// Runs mixer tests once per instruction-set path; a path the processor cannot run is skipped, by name.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "player/output/mixer_path.h"

namespace mixer_test {

// Makes mixVoices use path for one test and puts back the path it used before.
class PathScope {
  public:
    explicit PathScope(MixerPath path) : previous_(activeMixerPath()), entered_(useMixerPath(path)) {}
    ~PathScope() { useMixerPath(previous_); }
    PathScope(const PathScope&) = delete;
    PathScope& operator=(const PathScope&) = delete;
    bool entered() const { return entered_; }

  private:
    MixerPath previous_;
    bool entered_;
};

inline std::string unsupportedReason(MixerPath path) {
    return std::string("this processor does not report the instruction set of the ") + mixerPathName(path) +
           " mixer path";
}

inline std::string pathTestName(const ::testing::TestParamInfo<MixerPath>& info) {
    return mixerPathName(info.param);
}

} // namespace mixer_test
