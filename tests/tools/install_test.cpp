// The install step a user runs after building: the intro and both tools land in PREFIX/bin and run there,
// quarn-xm's audio back end in PREFIX's library folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/support/run_command.h"

namespace {

TEST(Install, PutsTheIntroAndBothToolsIntoPrefixBin) {
    const char* build = std::getenv("QUARN_BUILD_DIR");
    ASSERT_NE(build, nullptr) << "the tests run with QUARN_BUILD_DIR set";
    const std::string prefix = ::testing::TempDir() + "quarn_install_" + std::to_string(getpid());
    const auto installed =
        testing_support::runCommand("cmake --install " + std::string(build) + " --prefix " + prefix);
    ASSERT_EQ(installed.exitStatus, 0) << installed.err;
    for (const char* program : {"quarn", "quarn-xm", "quarn-capture"}) {
        SCOPED_TRACE(program);
        EXPECT_EQ(access((prefix + "/bin/" + program).c_str(), X_OK), 0);
    }
    const auto xm = testing_support::runCommand(prefix + "/bin/quarn-xm --version");
    EXPECT_EQ(xm.exitStatus, 0);
    EXPECT_EQ(xm.out.rfind("quarn-xm 1.1.0", 0), 0u) << xm.out;
    // play opens the audio back end installed beside the program, and plays through it.
    EXPECT_EQ(access((prefix + "/bin/" QUARN_AUDIO_MODULE).c_str(), R_OK), 0);
    if (QUARN_DEVICE_PLAYS) {
        const char* source = std::getenv("QUARN_SOURCE_DIR");
        const auto played =
            testing_support::runCommand(prefix + "/bin/quarn-xm play " + std::string(source ? source : ".") +
                                        "/assets/music/quarn.xm --seconds 0.01 < /dev/null");
        EXPECT_EQ(played.exitStatus, 0) << played.err;
    }
    const auto capture = testing_support::runCommand(prefix + "/bin/quarn-capture --version");
    EXPECT_EQ(capture.exitStatus, 0);
    EXPECT_EQ(capture.out, "quarn-capture 1.1.0 (the Quarn intro)\n");
    EXPECT_EQ(std::system(("rm -rf '" + prefix + "'").c_str()), 0);
}

} // namespace
