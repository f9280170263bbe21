// libsndfile and libsamplerate, opened when a tool first writes an encoded format, so that a tool that
// writes WAV or raw maps neither of them (nor the codec libraries they bring).
#pragma once
#include <samplerate.h>
#include <sndfile.h>

#include <string>

// The functions the encoders call.
struct EncoderLibrary {
    decltype(&sf_open_virtual) openVirtual;
    decltype(&sf_open_fd) openFd;
    decltype(&sf_close) close;
    decltype(&sf_writef_short) writeShortFrames;
    decltype(&sf_writef_float) writeFloatFrames;
    decltype(&sf_set_string) setString;
    decltype(&sf_command) command;
    decltype(&sf_strerror) errorText;
    decltype(&sf_error) error;
    decltype(&sf_format_check) formatCheck;
    decltype(&src_new) resamplerNew;
    decltype(&src_process) resamplerProcess;
    decltype(&src_delete) resamplerDelete;
    decltype(&src_strerror) resamplerErrorText;
    decltype(&src_short_to_float_array) shortsToFloats;
};

// The libraries' functions, opened on the first call; null with errorText when they cannot be had.
const EncoderLibrary* encoderLibrary(std::string& errorText);
