// Reading one of a release's input files whole, never more than its limit.
#pragma once
#include <cstddef>
#include <string>

// The most an input may hold and why, for the refusal of a larger one.
struct InputLimit {
    size_t bytes;
    std::string why; // ends the refusal: "PATH is larger than N bytes: why"
};

// The bytes of the file at path; false with errorText naming the path and why (missing, a folder,
// unreadable, larger than the limit). Reads at most one byte past the limit, so an endless stream
// (/dev/zero) is refused as soon as it has shown itself too long.
bool readInputFile(const std::string& path, const InputLimit& limit, std::string& bytes,
                   std::string& errorText);
// A byte count for a person: "2 635".
std::string byteCountText(size_t bytes);
