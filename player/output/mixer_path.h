// Which instruction set the mixer's frame loops use. Every path gives the same output bit for bit; the
// widest one the processor reports is the fastest.
#pragma once
#include <cstdint>

enum class MixerPath : int32_t { Portable, Avx2, Avx512 };
inline constexpr MixerPath MixerPaths[] = {MixerPath::Portable, MixerPath::Avx2, MixerPath::Avx512};

// The path's name, as QUARN_MIXER spells it: "portable", "avx2" or "avx512".
const char* mixerPathName(MixerPath path);
// True when this processor can run path; the portable path runs everywhere.
bool mixerPathSupported(MixerPath path);
// The path mixVoices uses. Chosen once, at first use: the one QUARN_MIXER names when the processor can run
// it, else the widest the processor supports.
MixerPath activeMixerPath();
// QUARN_MIXER's value when it named no path or one this processor cannot run (the widest path is used
// instead), else null: for the caller to say so.
const char* ignoredMixerRequest();
// mixVoices uses path from now on; false, with nothing changed, when the processor cannot run it.
bool useMixerPath(MixerPath path);
