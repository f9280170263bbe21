// Runs a built tool the way a user would and captures what it says.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

struct CommandResult {
    int exitStatus = -1; // -1 when the command did not exit normally
    std::string out;
    std::string err;
};

// Runs command (a shell command line) and returns its exit status, standard output and standard error.
inline CommandResult runCommand(const std::string& command) {
    const std::string errPath = "/tmp/quarn_cmd_err_" + std::to_string(getpid());
    CommandResult result;
    FILE* pipe = popen((command + " 2>" + errPath).c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, got);
    const int status = pclose(pipe);
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream errFile(errPath);
    std::stringstream err;
    err << errFile.rdbuf();
    result.err = err.str();
    std::remove(errPath.c_str());
    return result;
}

// Shell code that goes on once condition (shell code) holds, looking again every hundredth of a second; the
// count is only a guard against a hang.
inline std::string untilShell(const std::string& condition) {
    return "i=0; until " + condition + " || [ $i -ge 12000 ]; do sleep 0.01; i=$((i + 1)); done";
}

} // namespace testing_support
