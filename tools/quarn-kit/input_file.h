// Reading one of a release's input files whole.
#pragma once
#include <string>

// The bytes of the file at path; false with errorText naming the path and why (missing, a folder,
// unreadable).
bool readInputFile(const std::string& path, std::string& bytes, std::string& errorText);
