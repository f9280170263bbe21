#include "intro/run_intro.h"

// The command line is not examined; the intro always ends with exit code 0.
int main(int, char**) {
    runIntro();
    return 0;
}
