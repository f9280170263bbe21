// quarn-xm --version names the mixer path in use; QUARN_MIXER chooses another, and a choice the processor
// cannot follow is said in one line while the widest path plays instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "player/output/mixer_path.h"
#include "tests/support/run_command.h"

namespace {

using testing_support::runCommand;

// Runs quarn-xm --version through a shell with QUARN_MIXER unset or set, and checks its exit
// status, output and error text. What to expect comes from asking mixerPathSupported in the test
// itself, so the checks fit whatever processor they run on. An empty request removes the variable
// even when the caller's environment holds one; other requests go into the command unquoted, so a
// caller adds the shell quotes it needs.
testing_support::CommandResult versionWith(const std::string& request) {
    return runCommand("env " + (request.empty() ? std::string("-u QUARN_MIXER") : "QUARN_MIXER=" + request) +
                      " " + QUARN_XM_PATH + " --version");
}

std::string versionLine(MixerPath path) {
    return std::string("quarn-xm 1.1.0 (mixer: ") + mixerPathName(path) + ")\n";
}

MixerPath widest() {
    MixerPath best = MixerPath::Portable;
    // The last supported entry wins, so the result is the widest path as long as MixerPaths runs
    // from narrowest to widest.
    for (MixerPath path : MixerPaths)
        if (mixerPathSupported(path)) best = path;
    return best;
}

TEST(QuarnXmMixer, VersionNamesTheWidestPathUnlessOneIsAskedFor) {
    const auto plain = versionWith("");
    EXPECT_EQ(plain.exitStatus, 0);
    EXPECT_EQ(plain.out, versionLine(widest()));
    EXPECT_EQ(plain.err, "");
    for (MixerPath path : MixerPaths) {
        SCOPED_TRACE(mixerPathName(path));
        const auto asked = versionWith(mixerPathName(path));
        EXPECT_EQ(asked.exitStatus, 0);
        if (mixerPathSupported(path)) {
            EXPECT_EQ(asked.out, versionLine(path));
            EXPECT_EQ(asked.err, "");
        } else {
            EXPECT_EQ(asked.out, versionLine(widest()));
            EXPECT_EQ(asked.err, std::string("quarn-xm: QUARN_MIXER=") + mixerPathName(path) +
                                     " is not a mixer path this processor runs; using " +
                                     mixerPathName(widest()) + "\n");
        }
    }
}

TEST(QuarnXmMixer, AnUnknownRequestIsSaidOnceAndTheWidestPathPlays) {
    for (const char* request : {"AVX2", "sse9", "portable "}) {
        SCOPED_TRACE(request);
        // The quotes carry the space after "portable" into the variable; without them the shell
        // would drop it and a different request would be tested.
        const auto asked = versionWith(std::string("'") + request + "'");
        EXPECT_EQ(asked.exitStatus, 0);
        EXPECT_EQ(asked.out, versionLine(widest()));
        EXPECT_EQ(std::count(asked.err.begin(), asked.err.end(), '\n'), 1) << asked.err;
        EXPECT_NE(asked.err.find(std::string("QUARN_MIXER=") + request + " is not"), std::string::npos)
            << asked.err;
    }
}

} // namespace
