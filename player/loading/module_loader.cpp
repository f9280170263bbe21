#include "player/loading/module_loader.h"

#include <cstdlib>

#include "player/loading/loader_hooks.h"

Module* loadModule(const char* name, SampleLoadCallback sampleLoader) {
    auto* song = static_cast<Module*>(std::calloc(1, sizeof(Module)));
    if (!song) return nullptr;
    ModuleFile* file = moduleFileOpen(name);
    if (!file) {
        std::free(song);
        return nullptr;
    }
    song->sampleLoader = sampleLoader;
    const bool accepted = readXmModule(*song, file);
    moduleFileClose(file);
    if (accepted) return song;
    freeModule(song);
    return nullptr;
}

bool freeModule(Module* song) {
    if (!song) return false;
    runSongReleaseHook(*song);
    if (song->instruments) {
        for (int32_t i = 0; i < song->instrumentCount; ++i) {
            Instrument& instrument = song->instruments[i];
            for (int32_t j = 0; j < instrument.sampleCount; ++j) {
                Sample* sample = instrument.samples[j];
                if (!sample) continue;
                std::free(sample->data);
                std::free(sample);
            }
        }
        std::free(song->instruments);
    }
    if (song->patterns) {
        for (int32_t p = 0; p < song->patternSlotCount; ++p) std::free(song->patterns[p].cells);
        std::free(song->patterns);
    }
    std::free(song);
    return true;
}
