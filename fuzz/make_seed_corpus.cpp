// Writes the fuzzer's seed modules, made by the test builder, into the directory given.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/xm_builder.h"

namespace {
// Each call builds a fresh module, so a variant can change its copy without touching another seed.
// The order list names patterns 0, 1 and 2 while only two patterns exist, so its last entry points
// past them.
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
    // In XM, effect 0x0B with parameter 0 jumps to order 0, so the last of this pattern's four
    // rows sends playback back to the start.
    xmb::setCell(m.patterns[1], 4, 3, 3, {13, 1, 0, 0x0B, 0x00});
    xmb::Instrument lead = xmb::instrumentWith(
        {xmb::Sample{
             .frames = {0, 40, 80, 40, 0, -40, -80, -40}, .loopType = 1, .loopStart = 2, .loopLength = 4},
         xmb::Sample{.frames = {0, 3000, -3000, 1000}, .sixteenBit = true, .loopType = 2, .loopLength = 4}});
    lead.keymap.fill(1);
    lead.volumeEnvelope.points = {{0, 64}, {8, 32}, {16, 0}};
    // 0x07 joins XM's on, sustain and loop bits, so the indices below count: sustain at point 1
    // (tick 8, value 32), loop end at point 2 (tick 16, value 0).
    lead.volumeEnvelope.flags = 0x07;
    lead.volumeEnvelope.sustainPoint = 1;
    lead.volumeEnvelope.loopEnd = 2;
    lead.panningEnvelope.points = {{0, 32}, {4, 48}};
    lead.panningEnvelope.flags = 0x01;
    lead.fadeout = 512;
    lead.vibratoDepth = 4;
    lead.vibratoRate = 8;
    // The middle instrument has no samples. The ADPCM and twenty-sample variants edit the one at
    // index 2, so the order here matters to them.
    m.instruments = {lead, xmb::Instrument{}, xmb::instrumentWith({xmb::Sample{.frames = {5, 10, 5}}})};
    return m;
}
// Reproducers of faults found before and the file variants real trackers write, each as its own seed.
void addVariantSeeds(std::vector<std::pair<std::string, xmb::Module>>& seeds) {
    xmb::Module tempo; // a 336-byte header: 256 orders of missing patterns at BPM 32767, speed 65535
    tempo.channels = 32;
    tempo.speed = 65535;
    tempo.bpm = 32767;
    tempo.orders.resize(256);
    // The counter is an int because a uint8_t could not reach 256 and the loop would not end.
    for (int i = 0; i < 256; ++i) tempo.orders[i] = static_cast<uint8_t>(i);
    seeds.emplace_back("header_tempo_32767.xm", tempo);

    xmb::Module older = seedSong();
    older.version = 0x0102;
    seeds.emplace_back("version_0102.xm", older);
    xmb::Module olderLayout = seedSong();
    olderLayout.instrumentsFirst = true;
    seeds.emplace_back("version_0104_in_the_0102_layout.xm", olderLayout);

    xmb::Module adpcm = seedSong();
    // ADPCM stores each step between frames as an index into a 16-entry table, so frames may move
    // only by amounts found there: 0 to 1, 1 to 3 and 3 to 7 use its 1, 2 and 4.
    adpcm.instruments[2].samples[0] =
        xmb::Sample{.frames = {0, 1, 3, 7, 15, 31, 63, 62, 60, 56},
                    .loopType = 1,
                    .loopStart = 2,
                    .loopLength = 6,
                    .adpcmTable = std::vector<uint8_t>{0, 1, 2, 4, 8, 16, 32, 64, 0xFF, 0xFE, 0xFC, 0xF8,
                                                       0xF0, 0xE0, 0xC0, 0x80}};
    seeds.emplace_back("adpcm_sample.xm", adpcm);

    xmb::Module crowded = seedSong();
    crowded.instruments[2].samples.assign(20, xmb::Sample{.frames = {1, 2, 3}});
    // The keymap points past the sixteen samples a FastTracker 2 instrument holds, so the surplus
    // samples are in use, not merely stored.
    crowded.instruments[2].keymap.fill(18);
    seeds.emplace_back("twenty_samples.xm", crowded);

    xmb::Module longHeader = seedSong();
    longHeader.patterns[0].headerLength = 12;
    seeds.emplace_back("pattern_header_12.xm", longHeader);

    xmb::Module shortBlock = seedSong();
    shortBlock.patterns[1].packCells = true;
    // By XM's packing, 0x81 announces a note alone and 0x83 a note and an instrument: five bytes
    // give two cells where 4 rows of 4 channels need 16.
    shortBlock.patterns[1].packedData = std::vector<uint8_t>{0x81, 13, 0x83, 25, 1};
    seeds.emplace_back("short_packed_block.xm", shortBlock);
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
    // The old cells were set for four channels, so they go before one is set for 32, at row 1 in
    // the last channel.
    wide.patterns[0].cells.clear();
    xmb::setCell(wide.patterns[0], 32, 1, 31, {50, 3, 0, 0, 0});
    seeds.emplace_back("thirty_two_channels.xm", wide);
    xmb::Module empty;
    empty.patterns.emplace_back();
    seeds.emplace_back("empty.xm", empty);
    addVariantSeeds(seeds);
    // The first failed write ends the run with status 1; seeds already written stay in the
    // directory.
    for (const auto& [name, song] : seeds) {
        if (!xmb::writeFile(dir + "/" + name, xmb::build(song))) {
            std::fprintf(stderr, "make_seed_corpus: cannot write %s/%s\n", dir.c_str(), name.c_str());
            return 1;
        }
    }
    return 0;
}
