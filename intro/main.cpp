#include "intro/command_line.h"
#include "intro/run_intro.h"

// Only --help and --version are answered; any other argument is ignored.
int main(int argc, char** argv) {
    if (answerInformationRequest(argc, argv, QUARN_VERSION)) return 0;
    return runIntro();
}
