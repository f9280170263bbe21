/*
 * Reads a whole file into memory in chunks, with an upper bound on what it takes in. readInputFile
 * turns away folders first, then reads until the file ends or one byte more than allowed has
 * arrived, and only afterwards tells a read error from an oversized file. byteCountText formats
 * the limit for that last refusal.
 */
#include "tools/quarn-kit/input_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

constexpr size_t ReadChunk = 64 * 1024;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

std::string byteCountText(size_t bytes) {
    std::string digits = std::to_string(bytes);
    // Works from the right, so earlier positions stay valid: 1234567 becomes 1234 567, then 1 234
    // 567.
    for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, " ");
    return digits;
}

bool readInputFile(const std::string& path, const InputLimit& limit, std::string& bytes,
                   std::string& errorText) {
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) {
        errorText = path + " is a folder, not a file";
        return false;
    }
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        errorText = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    bytes.clear();
    char chunk[ReadChunk];
    while (bytes.size() <= limit.bytes) {
        // With a limit of 100 the loop asks for 101 bytes: a file of exactly 100 passes, and a
        // 101st byte proves it too long.
        const size_t wanted = std::min(ReadChunk, limit.bytes + 1 - bytes.size());
        const size_t got = std::fread(chunk, 1, wanted, file.get());
        bytes.append(chunk, got);
        if (got < wanted) break;
    }
    if (std::ferror(file.get())) {
        errorText = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    if (bytes.size() > limit.bytes) {
        bytes.clear();
        errorText = path + " is larger than " + byteCountText(limit.bytes) + " bytes: " + limit.why;
        return false;
    }
    return true;
}
