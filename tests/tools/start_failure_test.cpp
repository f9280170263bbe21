// What quarn-xm play says for each way the output stream can fail to start.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tools/quarn-xm/start_failure.h"

namespace {

// Asks startFailureMessage for the text of each listed failure and checks that it names its own
// cause, stays on one line and is shared with no other failure. The device message is also
// compared whole, so a change to its wording fails here.
TEST(StartFailureMessage, GivesEveryFailureItsOwnReason) {
    const struct Case {
        StreamStartFailure failure;
        const char* says;
    } cases[] = {
        {StreamStartFailure::NoSong, "no song"},
        {StreamStartFailure::SongCannotPlay, "cannot be played"},
        {StreamStartFailure::NoDevice, "no audio output device"},
        {StreamStartFailure::OutOfMemory, "out of memory"},
        {StreamStartFailure::NoThread, "no thread"},
    };
    // A set drops duplicates, so two failures with the same text would leave fewer messages than
    // cases.
    std::set<std::string> messages;
    for (const Case& c : cases) {
        const std::string message = startFailureMessage(c.failure);
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
        // Keeps a failure with another cause from being reported as a shortage of memory.
        if (c.failure != StreamStartFailure::OutOfMemory) {
            EXPECT_EQ(message.find("memory"), std::string::npos) << "not a memory failure: " << message;
        }
        EXPECT_EQ(message.find('\n'), std::string::npos) << "one line: " << message;
        messages.insert(message);
    }
    EXPECT_EQ(messages.size(), std::size(cases));
    EXPECT_EQ(startFailureMessage(StreamStartFailure::NoDevice), "no audio output device could be opened")
        << "the everyday case keeps its short form";
}

} // namespace
