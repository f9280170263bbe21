// The main of a benchmark whose figures depend on the mixer path: QUARN_MIXER chooses one, and the report
// names it.
#pragma once
#include <benchmark/benchmark.h>

#include "player/output/mixer_path.h"

int main(int argc, char** argv) {
    benchmark::AddCustomContext("mixer_path", mixerPathName(activeMixerPath()));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
