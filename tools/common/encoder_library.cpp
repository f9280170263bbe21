/*
 * Opens libsndfile and libsamplerate at run time and fills one process-wide table with the
 * addresses of their functions. The first request does the loading, and its outcome, table or
 * error text, serves every later request. The table is handed out only if both libraries opened
 * and every lookup succeeded, so callers need not check single entries.
 */
#include "tools/common/encoder_library.h"

#include <dlfcn.h>

namespace {

constexpr const char* SndfileName = "libsndfile.so.1";
constexpr const char* SamplerateName = "libsamplerate.so.0";

template <typename Function>
bool find(void* library, const char* name, Function& function, std::string& errorText) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    // An earlier message is kept, so errorText must be empty before the first lookup.
    if (function == nullptr && errorText.empty()) errorText = std::string("no ") + name + " in the library";
    return function != nullptr;
}

void* open(const char* name, std::string& errorText) {
    // RTLD_NOW makes unresolved symbols fail here rather than in the middle of encoding;
    // RTLD_LOCAL keeps the library's symbols out of later lookups by others.
    void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) errorText = std::string("encoded output needs ") + name + ": " + dlerror();
    return library;
}

bool load(EncoderLibrary& calls, std::string& errorText) {
    void* sndfile = open(SndfileName, errorText);
    if (sndfile == nullptr) return false;
    void* samplerate = open(SamplerateName, errorText);
    if (samplerate == nullptr) return false;
    // Every lookup runs, so that the first one missing is the one named.
    bool found = find(sndfile, "sf_open_virtual", calls.openVirtual, errorText);
    // Unlike &&, the &= does not short-circuit, so find still runs after a failure.
    found &= find(sndfile, "sf_open_fd", calls.openFd, errorText);
    found &= find(sndfile, "sf_close", calls.close, errorText);
    found &= find(sndfile, "sf_writef_short", calls.writeShortFrames, errorText);
    found &= find(sndfile, "sf_writef_float", calls.writeFloatFrames, errorText);
    found &= find(sndfile, "sf_set_string", calls.setString, errorText);
    found &= find(sndfile, "sf_command", calls.command, errorText);
    found &= find(sndfile, "sf_strerror", calls.errorText, errorText);
    found &= find(sndfile, "sf_error", calls.error, errorText);
    found &= find(sndfile, "sf_format_check", calls.formatCheck, errorText);
    found &= find(samplerate, "src_new", calls.resamplerNew, errorText);
    found &= find(samplerate, "src_process", calls.resamplerProcess, errorText);
    found &= find(samplerate, "src_delete", calls.resamplerDelete, errorText);
    found &= find(samplerate, "src_strerror", calls.resamplerErrorText, errorText);
    found &= find(samplerate, "src_short_to_float_array", calls.shortsToFloats, errorText);
    return found;
}

} // namespace

const EncoderLibrary* encoderLibrary(std::string& errorText) {
    static EncoderLibrary calls{};
    static std::string failure;
    // A static initializer runs once, even with several threads calling. A failure is therefore
    // remembered and not retried, and its text is copied out to each caller.
    static const bool loaded = load(calls, failure);
    if (!loaded) errorText = failure;
    return loaded ? &calls : nullptr;
}
