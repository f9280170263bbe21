/*
 * Builds a Module from a stream and takes it apart again. Both shorter entry points end in
 * loadModuleReporting, which allocates the song, opens the stream, has readXmModule fill the song
 * and closes the stream whatever the outcome. The caller owns the returned song and gives it back
 * through freeModule, which a rejected load also uses.
 */
#include "player/loading/module_loader.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "player/loading/memory_stream.h"

Module* loadModule(const ModuleFileCallbacks& callbacks, const char* name, SampleLoadCallback sampleLoader) {
    LoadReport report{};
    return loadModuleReporting(callbacks, name, sampleLoader, report);
}

Module* loadModuleFromMemory(const uint8_t* data, int64_t size, LoadReport& report) {
    // Checked before narrowing to int32_t: 2147483647 passes, while 4294967296 would otherwise
    // shrink to 0.
    if (size < 0 || size > INT32_MAX) {
        report = LoadReport{};
        std::snprintf(report.reason, LoadReasonSize, "the module is larger than 2 GiB");
        return nullptr;
    }
    // A local source is enough, because the stream is opened and closed before loadModuleReporting
    // returns.
    const MemoryModuleSource source{data, static_cast<int32_t>(size)};
    return loadModuleReporting(memoryStreamCallbacks(source), "", nullptr, report);
}

Module* loadModuleReporting(const ModuleFileCallbacks& callbacks, const char* name,
                            SampleLoadCallback sampleLoader, LoadReport& report) {
    report = LoadReport{};
    // Zeroed memory gives null pointers and zero counts, so a half-filled song can be released.
    auto* song = static_cast<Module*>(std::calloc(1, sizeof(Module)));
    if (!song) {
        std::snprintf(report.reason, LoadReasonSize, "not enough memory to load the module");
        return nullptr;
    }
    ModuleFile* file = moduleFileOpen(callbacks, name);
    if (!file) {
        std::free(song);
        std::snprintf(report.reason, LoadReasonSize, "the module could not be opened");
        return nullptr;
    }
    // Set before reading, since readXmModule gets the sample loader only through the song.
    song->sampleLoader = sampleLoader;
    const bool accepted = readXmModule(*song, file, report);
    moduleFileClose(file);
    if (accepted) return song;
    freeModule(song);
    return nullptr;
}

// Frees from the inside out, because each pointer is stored in the block released after it. Null
// sample slots are skipped.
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
    // Clears everything except the fields copied here, so no freed pointer remains and a second
    // call finds nothing to release.
    Module bound{};
    bound.sampleLoader = song.sampleLoader;
    bound.tickHandler = song.tickHandler;
    bound.mixRate = song.mixRate;
    bound.channels = song.channels;
    bound.voices = song.voices;
    bound.releaseHook = song.releaseHook;
    bound.releaseContext = song.releaseContext;
    song = bound;
}

bool freeModule(Module* song) {
    if (!song) return false;
    // Runs first, while the hook can still see the samples and patterns.
    if (song->releaseHook) song->releaseHook(*song, song->releaseContext);
    releaseModuleRecords(*song);
    std::free(song);
    return true;
}
