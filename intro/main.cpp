#include "intro/command_line.h"
#include "intro/run_intro.h"
#include "platform/standard_streams.h"

// Only --help and --version are answered; any other argument is ignored.
int main(int argc, char** argv) {
    if (answerInformationRequest(argc, argv, QUARN_VERSION)) return closeStandardStreams("quarn", 0);
    return runIntro();
}
