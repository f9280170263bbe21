#include "tools/quarn-xm/module_opening.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fstream>
#include <iterator>

#include "player/loading/file_stream.h"
#include "tools/common/cp437_text.h"
#include "tools/quarn-xm/commands.h"

LoadedModule openModuleFile(const std::string& path) {
    // Asked first, so that a missing file is told apart from a damaged one.
    std::FILE* probe = std::fopen(path.c_str(), "rb");
    if (!probe) throw CommandFailure("cannot open " + path + ": " + std::strerror(errno));
    std::fgetc(probe);
    const bool unreadable = std::ferror(probe) != 0; // a directory opens but does not read
    const int readError = errno;
    std::fclose(probe);
    if (unreadable) throw CommandFailure("cannot read " + path + ": " + std::strerror(readError));
    useFileStreams();
    LoadReport report{};
    LoadedModule song(loadModuleReporting(path.c_str(), nullptr, report));
    if (!song) throw CommandFailure("'" + path + "' is not a module this player accepts: " + report.reason);
    return song;
}

namespace {
constexpr size_t PatternCountOffset = 70;
} // namespace

std::vector<uint8_t> readModuleBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int patternCountOf(const std::vector<uint8_t>& bytes) {
    if (bytes.size() < PatternCountOffset + 2) return 0;
    return bytes[PatternCountOffset] | bytes[PatternCountOffset + 1] << 8;
}

ModuleTexts readModuleFileTexts(const std::string& path) {
    const std::vector<uint8_t> bytes = readModuleBytes(path);
    return readModuleTexts(bytes.data(), bytes.size(), cp437Text);
}
