#include "player/loading/module_loader.h"

#include <cstdio>
#include <cstdlib>

#include "player/loading/loader_hooks.h"

Module* loadModule(const char* name, SampleLoadCallback sampleLoader) {
    LoadReport report{};
    return loadModuleReporting(name, sampleLoader, report);
}

Module* loadModuleReporting(const char* name, SampleLoadCallback sampleLoader, LoadReport& report) {
    report = LoadReport{};
    auto* song = static_cast<Module*>(std::calloc(1, sizeof(Module)));
    if (!song) {
        std::snprintf(report.reason, LoadReasonSize, "not enough memory to load the module");
        return nullptr;
    }
    ModuleFile* file = moduleFileOpen(name);
    if (!file) {
        std::free(song);
        std::snprintf(report.reason, LoadReasonSize, "the module could not be opened");
        return nullptr;
    }
    song->sampleLoader = sampleLoader;
    const bool accepted = readXmModule(*song, file, report);
    moduleFileClose(file);
    if (accepted) return song;
    freeModule(song);
    return nullptr;
}

void releaseModuleRecords(Module& song) {
    if (song.instruments) {
        for (int32_t i = 0; i < song.instrumentCount; ++i) {
            Instrument& instrument = song.instruments[i];
            for (int32_t j = 0; j < instrument.sampleCount; ++j) {
                Sample* sample = instrument.samples[j];
                if (!sample) continue;
                std::free(sample->data);
                std::free(sample);
            }
        }
        std::free(song.instruments);
    }
    if (song.patterns) {
        for (int32_t p = 0; p < song.patternSlotCount; ++p) std::free(song.patterns[p].cells);
        std::free(song.patterns);
    }
    const SampleLoadCallback sampleLoader = song.sampleLoader;
    song = Module{};
    song.sampleLoader = sampleLoader;
}

bool freeModule(Module* song) {
    if (!song) return false;
    runSongReleaseHook(*song);
    releaseModuleRecords(*song);
    std::free(song);
    return true;
}
