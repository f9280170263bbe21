// quarn-compose: writes the intro's tune as an XM module.
#include "assets/music/score.h"

#include <cstdio>
#include <exception>
#include <fstream>

// Exits with 2 on a wrong argument count and 1 on a faulty song, a caught exception or a failed
// write.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quarn-compose <output.xm>\n");
        return 2;
    }
    try {
        const XmSong song = quarnTune();
        const std::vector<std::string> faults = validateSong(song);
        for (const std::string& fault : faults) std::fprintf(stderr, "quarn-compose: %s\n", fault.c_str());
        // Stopping before the stream is opened leaves an existing output file untouched.
        if (!faults.empty()) return 1;
        const std::vector<uint8_t> bytes = writeXm(song);
        std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes what is still buffered, so the test below catches a late write error as
        // well as a failed open.
        out.close();
        if (!out) {
            std::fprintf(stderr, "quarn-compose: cannot write %s\n", argv[1]);
            return 1;
        }
        std::printf("%s: %zu bytes\n", argv[1], bytes.size());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quarn-compose: %s\n", error.what());
        return 1;
    }
}
