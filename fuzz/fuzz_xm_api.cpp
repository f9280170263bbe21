// The C library's whole surface under arbitrary input: a few leading bytes choose the rate and a short
// script of calls (read, read_float, seeks, mute, solo, gain, repeat count, start order, place, channel
// state), the rest is the module loaded from memory. A crash, a sanitizer report or a broken promise of
// the header (frames beyond what was asked, a place outside the song) is a finding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "quarn/xm.h"

namespace {

constexpr size_t ScriptSteps = 12;
constexpr size_t StepBytes = 3;
constexpr size_t HeaderBytes = 1 + ScriptSteps * StepBytes;
constexpr size_t MostFramesPerRead = 8192;
constexpr int Rates[] = {QUARN_XM_RATE, 8000, 22050, 48000, 96000, 192000, 11025, 32000};

[[noreturn]] void broken(const char* promise) {
    std::fprintf(stderr, "broken promise: %s\n", promise);
    std::abort();
}

void step(quarn_xm* song, uint8_t call, uint8_t a, uint8_t b, std::vector<int16_t>& pcm,
          std::vector<float>& floats) {
    const size_t frames = (size_t{a} << 8 | b) % MostFramesPerRead;
    const int channels = quarn_xm_channels(song);
    switch (call % 11) {
    case 0:
        if (quarn_xm_read(song, pcm.data(), frames) > frames) broken("read gave more than asked");
        break;
    case 1:
        if (quarn_xm_read_float(song, floats.data(), frames) > frames)
            broken("read_float gave more than asked");
        break;
    case 2: quarn_xm_seek_seconds(song, (a * 256 + b) / 100.0); break;
    case 3: quarn_xm_seek_order(song, a, b); break;
    case 4: {
        const uint32_t present = channels >= 32 ? ~uint32_t{0} : (uint32_t{1} << channels) - 1;
        if (quarn_xm_set_muted(song, (uint32_t{a} << 8 | b) & present) != QUARN_XM_OK) broken("mute refused");
        break;
    }
    case 5: quarn_xm_set_solo(song, uint32_t{a} << 24 | b); break;
    case 6: quarn_xm_set_gain_db(song, static_cast<int8_t>(a) / 4.0); break;
    case 7: quarn_xm_set_repeat_count(song, static_cast<int8_t>(a) % 4); break;
    case 8: quarn_xm_set_start_order(song, a); break;
    case 9: {
        quarn_xm_place place{};
        if (quarn_xm_get_place(song, &place) != QUARN_XM_OK) broken("no place for a loaded song");
        if (place.order < 0 || place.order >= quarn_xm_orders(song)) broken("place outside the song");
        break;
    }
    default: {
        quarn_xm_channel_info info{};
        const bool inSong = a % 33 < channels;
        if ((quarn_xm_get_channel(song, a % 33, &info) == QUARN_XM_OK) != inSong) broken("channel range");
        if (inSong && (info.level < 0 || info.level > 255 || info.panning < 0 || info.panning > 255))
            broken("channel state out of range");
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < HeaderBytes) return 0;
    const int rate = Rates[data[0] % (sizeof Rates / sizeof Rates[0])];
    quarn_xm* song = nullptr;
    char reason[QUARN_XM_REASON_SIZE];
    if (quarn_xm_load_memory_rate(data + HeaderBytes, size - HeaderBytes, rate, &song, reason,
                                  sizeof reason) != QUARN_XM_OK) {
        if (song != nullptr) broken("a failed load left a song");
        return 0;
    }
    std::vector<int16_t> pcm(2 * MostFramesPerRead);
    std::vector<float> floats(2 * MostFramesPerRead);
    for (size_t s = 0; s < ScriptSteps; ++s) {
        const uint8_t* at = data + 1 + s * StepBytes;
        step(song, at[0], at[1], at[2], pcm, floats);
    }
    quarn_xm_free(song);
    return 0;
}
