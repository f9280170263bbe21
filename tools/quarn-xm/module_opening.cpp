#include "tools/quarn-xm/module_opening.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "player/loading/file_stream.h"
#include "tools/quarn-xm/commands.h"

LoadedModule openModuleFile(const std::string& path) {
    // Asked first, so that a missing file is told apart from a damaged one.
    std::FILE* probe = std::fopen(path.c_str(), "rb");
    if (!probe) throw CommandFailure("cannot open '" + path + "': " + std::strerror(errno));
    std::fgetc(probe);
    const bool unreadable = std::ferror(probe) != 0; // a directory opens but does not read
    const int readError = errno;
    std::fclose(probe);
    if (unreadable) throw CommandFailure("cannot read '" + path + "': " + std::strerror(readError));
    useFileStreams();
    LoadReport report{};
    LoadedModule song(loadModuleReporting(path.c_str(), nullptr, report));
    if (!song) throw CommandFailure("'" + path + "' is not a module this player accepts: " + report.reason);
    return song;
}
