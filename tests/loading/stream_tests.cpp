/*
 * Checks the two layers through which module bytes are read. The first tests drive the ModuleFile
 * wrappers with recording callbacks, which note their arguments in one shared log that the fixture
 * resets before each test. The later ones run a single contract over the memory stream and the
 * file stream, each filled with the same 40 bytes. In both layers a handle of 0 stands for a
 * failed open. Tests of what is particular to one kind of stream come last.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "player/loading/file_stream.h"
#include "player/loading/memory_stream.h"
#include "player/loading/module_file.h"
#include "tests/support/xm_builder.h"

namespace {

// Callbacks that record which were called and with what, over a fake handle.
struct CallLog {
    int opens = 0, closes = 0, reads = 0, seeks = 0, tells = 0;
    // Any value but 0 counts as an open file; a test sets 0 to make the open fail.
    ModuleHandle openResult = 7;
    std::string openedName;
    void* openedSource = nullptr;
    std::vector<ModuleHandle> handles; // the handle each call after the open received
    void* readBuffer = nullptr;
    // The mode starts at -1, so a seek that did not happen cannot pass for one with a real mode.
    int32_t seekOffset = 0, seekMode = -1;
};
// Global because the callbacks are plain functions, and those after the open receive nothing but a
// handle.
CallLog calls;

ModuleHandle loggedOpen(void* source, const char* name) {
    calls.openedSource = source;
    calls.openedName = name;
    // The comma counts the call first and then yields the result; the other callbacks do the same.
    return ++calls.opens, calls.openResult;
}
int32_t loggedClose(ModuleHandle handle) {
    calls.handles.push_back(handle);
    return ++calls.closes, 0;
}
int32_t loggedRead(void* buffer, int32_t count, ModuleHandle handle) {
    calls.handles.push_back(handle);
    calls.readBuffer = buffer;
    return ++calls.reads, count;
}
int32_t loggedSeek(ModuleHandle handle, int32_t offset, int32_t mode) {
    calls.handles.push_back(handle);
    calls.seekOffset = offset;
    calls.seekMode = mode;
    // An arbitrary result, different from the 11 of tell, so that the test can see the wrapper
    // hand back the right one.
    return ++calls.seeks, 5;
}
int32_t loggedTell(ModuleHandle handle) {
    calls.handles.push_back(handle);
    return ++calls.tells, 11;
}

class ModuleFileTest : public ::testing::Test {
  protected:
    // Also puts openResult back to 7 after a test that made the open fail.
    void SetUp() override { calls = {}; }
    int source = 0; // what the callbacks read from
    // In the order open, close, read, seek, tell, source. Each test has its own copy, so it can
    // remove a member without touching the others.
    ModuleFileCallbacks callbacks{loggedOpen, loggedClose, loggedRead, loggedSeek, loggedTell, &source};
};

TEST_F(ModuleFileTest, WrappersPassTheHandleOnAndReturnTheCallbacksResults) {
    ModuleFile* file = moduleFileOpen(callbacks, "song.xm");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->handle, 7);
    char buffer[4];
    EXPECT_EQ(calls.openedName, "song.xm");
    EXPECT_EQ(calls.openedSource, &source);
    EXPECT_EQ(moduleFileRead(buffer, 3, file), 3);
    EXPECT_EQ(calls.readBuffer, buffer);
    EXPECT_EQ(moduleFileSeek(file, -9, SeekFromCurrent), 5);
    EXPECT_EQ(calls.seekOffset, -9);
    EXPECT_EQ(calls.seekMode, SeekFromCurrent);
    EXPECT_EQ(moduleFileTell(file), 11);
    moduleFileClose(file);
    EXPECT_EQ(calls.opens, 1);
    EXPECT_EQ(calls.closes, 1);
    EXPECT_EQ(calls.handles, (std::vector<ModuleHandle>{7, 7, 7, 7})) << "read, seek, tell and close";
}

TEST_F(ModuleFileTest, FailedOpenKeepsNothingAndNullFilesCallNothing) {
    calls.openResult = 0;
    EXPECT_EQ(moduleFileOpen(callbacks, "x"), nullptr);
    char buffer[4];
    EXPECT_EQ(moduleFileRead(buffer, 4, nullptr), 0);
    EXPECT_EQ(moduleFileSeek(nullptr, 4, SeekFromStart), 0);
    EXPECT_EQ(moduleFileTell(nullptr), 0);
    moduleFileClose(nullptr);
    EXPECT_EQ(calls.opens, 1);
    // The counters only go up, so a sum of 0 proves that each of them is 0. The close count also
    // shows that a failed open is not followed by a close.
    EXPECT_EQ(calls.reads + calls.seeks + calls.tells + calls.closes, 0);
}

TEST_F(ModuleFileTest, ASetMissingOneMemberOpensNothing) {
    callbacks.read = nullptr;
    EXPECT_FALSE(moduleFileCallbacksComplete(callbacks));
    EXPECT_EQ(moduleFileOpen(callbacks, "x"), nullptr);
    EXPECT_EQ(calls.opens, 0); // not even the open that is there
}

TEST(ModuleFileWithoutCallbacks, OpenReturnsNull) {
    EXPECT_EQ(moduleFileOpen(ModuleFileCallbacks{}, "x"), nullptr);
}

// Both stream kinds keep the same contract; each case runs over memory and over a file.
struct StreamKind {
    const char* label;
    // Takes both the bytes and a path so that the two kinds share one signature; the memory kind
    // ignores the path.
    ModuleHandle (*open)(const std::vector<uint8_t>& bytes, const std::string& path);
    int32_t (*close)(ModuleHandle);
    int32_t (*read)(void*, int32_t, ModuleHandle);
    int32_t (*seek)(ModuleHandle, int32_t, int32_t);
    int32_t (*tell)(ModuleHandle);
};

// GoogleTest finds this by argument-dependent lookup and prints the label in its messages instead
// of the raw bytes of the struct.
void PrintTo(const StreamKind& kind, std::ostream* out) {
    *out << kind.label;
}

ModuleHandle openMemory(const std::vector<uint8_t>& bytes, const std::string&) {
    static MemoryModuleSource source; // outlives the stream
    // The source points into the vector and copies nothing, so the bytes must stay alive and
    // unresized while the stream is read. The fixture keeps them as a member. A further call
    // redirects the same static source.
    source = {bytes.data(), static_cast<int32_t>(bytes.size())};
    return memoryStreamOpen(&source, "ignored");
}
ModuleHandle openFile(const std::vector<uint8_t>& bytes, const std::string& path) {
    // A failed write gives the same 0 as a failed open, so the check in SetUp catches both.
    if (!xmb::writeFile(path, bytes)) return 0;
    return fileStreamOpen(nullptr, path.c_str());
}

const StreamKind streamKinds[] = {
    {"memory", openMemory, memoryStreamClose, memoryStreamRead, memoryStreamSeek, memoryStreamTell},
    {"file", openFile, fileStreamClose, fileStreamRead, fileStreamSeek, fileStreamTell},
};

class StreamContractTest : public ::testing::TestWithParam<StreamKind> {
  protected:
    void SetUp() override {
        // The byte at offset n is n + 1, so a value read shows where it came from.
        for (int i = 0; i < 40; ++i) bytes.push_back(static_cast<uint8_t>(i + 1));
        // The process id keeps test processes running at the same time from sharing a file.
        path = ::testing::TempDir() + "stream_" + std::to_string(getpid()) + ".bin";
        handle = GetParam().open(bytes, path);
        ASSERT_NE(handle, 0);
    }
    void TearDown() override {
        // TearDown runs even when the assertion in SetUp failed, and then there is no handle to
        // close.
        if (handle) GetParam().close(handle);
        // For the memory kind no file was written; the failing remove is ignored.
        std::remove(path.c_str());
    }
    int32_t tell() { return GetParam().tell(handle); }
    int32_t seek(int32_t offset, int32_t mode) { return GetParam().seek(handle, offset, mode); }
    int32_t read(void* buffer, int32_t count) { return GetParam().read(buffer, count, handle); }

    std::vector<uint8_t> bytes;
    std::string path;
    ModuleHandle handle = 0;
};

TEST_P(StreamContractTest, ShortReadStopsAtTheEndAndLeavesTheRestOfTheBufferAlone) {
    EXPECT_EQ(tell(), 0);
    // Offset 37 leaves three of the 40 bytes, with the values 38, 39 and 40.
    seek(37, SeekFromStart);
    uint8_t buffer[8];
    std::memset(buffer, 0xEE, sizeof buffer);
    EXPECT_EQ(read(buffer, 8), 3);
    EXPECT_EQ(buffer[0], 38);
    EXPECT_EQ(buffer[2], 40);
    EXPECT_EQ(buffer[3], 0xEE);
    EXPECT_EQ(tell(), 40);
    EXPECT_EQ(read(buffer, 8), 0);
    EXPECT_EQ(buffer[0], 38);
}

TEST_P(StreamContractTest, ZeroAndNegativeCountsReadNothing) {
    uint8_t buffer[8];
    // A negative count turned into an unsigned size would be huge, and INT32_MIN cannot be negated
    // in 32 bits.
    for (const int32_t count : {0, -1, -40, INT32_MIN}) {
        // The start, the last byte and the end, where there is nothing left to read.
        for (const int32_t from : {0, 39, 40}) {
            seek(from, SeekFromStart);
            std::memset(buffer, 0xEE, sizeof buffer);
            EXPECT_EQ(read(buffer, count), 0) << "count " << count << " from " << from;
            EXPECT_EQ(tell(), from) << "count " << count;
            EXPECT_EQ(buffer[0], 0xEE) << "count " << count;
        }
    }
}

TEST_P(StreamContractTest, SeeksMoveClampAndIgnoreUnknownModes) {
    struct Case {
        int32_t from, offset, mode, expected;
    };
    // Positions are confined to 0 through 40: 9 - 20 gives 0 and 5 + 1000 gives 40. Mode 2 is
    // unknown and leaves the position at 9. 9 + INT32_MAX does not fit in 32 bits, so a sum taken
    // there could turn negative and end at 0 instead of 40.
    const Case cases[] = {
        {17, 23, SeekFromCurrent, 40},  {5, 1000, SeekFromStart, 40},
        {5, 1000, SeekFromCurrent, 40}, {9, 2, 2, 9},
        {9, -4, SeekFromCurrent, 5},    {9, -20, SeekFromCurrent, 0},
        {9, -1, SeekFromStart, 0},      {9, INT32_MAX, SeekFromCurrent, 40},
    };
    for (const Case& c : cases) {
        seek(c.from, SeekFromStart);
        // The result is 0 for clamped seeks and unknown modes too; only tell shows where the
        // stream stands.
        EXPECT_EQ(seek(c.offset, c.mode), 0);
        EXPECT_EQ(tell(), c.expected) << "from " << c.from << " offset " << c.offset << " mode " << c.mode;
    }
    seek(-5, SeekFromStart);
    uint8_t first = 0;
    EXPECT_EQ(read(&first, 1), 1);
    EXPECT_EQ(first, 1); // a negative seek never reads before the first byte
}

// The label becomes the suffix of the test name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(BothKinds, StreamContractTest, ::testing::ValuesIn(streamKinds),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(MemoryStream, EveryOpenIsIndependentAndNeedsASource) {
    const std::vector<uint8_t> bytes{10, 20, 30};
    MemoryModuleSource source{bytes.data(), 3};
    ModuleHandle a = memoryStreamOpen(&source, "");
    ModuleHandle b = memoryStreamOpen(&source, "");
    // Both streams read one source, but moving the first must leave the position of the second at
    // 0.
    memoryStreamSeek(a, 2, SeekFromStart);
    EXPECT_EQ(memoryStreamTell(b), 0);
    EXPECT_EQ(memoryStreamClose(a), 0);
    EXPECT_EQ(memoryStreamClose(b), 0);
    MemoryModuleSource empty{nullptr, 0};
    EXPECT_EQ(memoryStreamOpen(&empty, ""), 0);
    EXPECT_EQ(memoryStreamOpen(nullptr, ""), 0);
}

TEST(FileStream, MissingFileFailsToOpen) {
    EXPECT_EQ(fileStreamOpen(nullptr, "/nonexistent/quarn/song.xm"), 0);
    // The null source is normal for files, as in openFile; here it is the null name that is
    // refused.
    EXPECT_EQ(fileStreamOpen(nullptr, nullptr), 0);
}

} // namespace
