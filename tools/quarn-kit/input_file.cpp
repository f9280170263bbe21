#include "tools/quarn-kit/input_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

bool readInputFile(const std::string& path, std::string& bytes, std::string& errorText) {
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) {
        errorText = path + " is a folder, not a file";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        errorText = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        errorText = "cannot read " + path;
        return false;
    }
    return true;
}
