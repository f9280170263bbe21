// Writes the fuzzer's seed modules, made by the test builder, into the directory given.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/xm_builder.h"

namespace {
xmb::Module seedSong() {
    xmb::Module m;
    m.channels = 4;
    m.orders = {0, 1, 0, 2};
    m.restartPosition = 1;
    m.patterns.resize(2);
    m.patterns[0].rows = 8;
    xmb::setCell(m.patterns[0], 4, 0, 0, {49, 1, 0x40, 0x0F, 3});
    xmb::setCell(m.patterns[0], 4, 2, 1, {61, 2, 0x10, 0x0A, 0x0F});
    xmb::setCell(m.patterns[0], 4, 7, 3, {97, 0, 0, 0x0D, 0x00});
    m.patterns[1].rows = 4;
    m.patterns[1].packCells = false;
    xmb::setCell(m.patterns[1], 4, 3, 3, {13, 1, 0, 0x0B, 0x00});
    xmb::Instrument lead = xmb::instrumentWith(
        {xmb::Sample{
             .frames = {0, 40, 80, 40, 0, -40, -80, -40}, .loopType = 1, .loopStart = 2, .loopLength = 4},
         xmb::Sample{.frames = {0, 3000, -3000, 1000}, .sixteenBit = true, .loopType = 2, .loopLength = 4}});
    lead.keymap.fill(1);
    lead.volumeEnvelope.points = {{0, 64}, {8, 32}, {16, 0}};
    lead.volumeEnvelope.flags = 0x07;
    lead.volumeEnvelope.sustainPoint = 1;
    lead.volumeEnvelope.loopEnd = 2;
    lead.panningEnvelope.points = {{0, 32}, {4, 48}};
    lead.panningEnvelope.flags = 0x01;
    lead.fadeout = 512;
    lead.vibratoDepth = 4;
    lead.vibratoRate = 8;
    m.instruments = {lead, xmb::Instrument{}, xmb::instrumentWith({xmb::Sample{.frames = {5, 10, 5}}})};
    return m;
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seed_corpus DIRECTORY\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::vector<std::pair<std::string, xmb::Module>> seeds;
    seeds.emplace_back("song.xm", seedSong());
    xmb::Module amiga = seedSong();
    amiga.flags = 0;
    amiga.headerSize = 300;
    seeds.emplace_back("amiga_long_header.xm", amiga);
    xmb::Module wide = seedSong();
    wide.channels = 32;
    wide.patterns[0].cells.clear();
    xmb::setCell(wide.patterns[0], 32, 1, 31, {50, 3, 0, 0, 0});
    seeds.emplace_back("thirty_two_channels.xm", wide);
    xmb::Module empty;
    empty.patterns.emplace_back();
    seeds.emplace_back("empty.xm", empty);
    for (const auto& [name, song] : seeds) {
        if (!xmb::writeFile(dir + "/" + name, xmb::build(song))) {
            std::fprintf(stderr, "make_seed_corpus: cannot write %s/%s\n", dir.c_str(), name.c_str());
            return 1;
        }
    }
    return 0;
}
