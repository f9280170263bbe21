// The folder a tool writes many files into (render --output-dir, capture --png), made where it is missing.
#pragma once
#include <string>

// Makes folder and those above it where missing; false with errorText naming the part that is in the way:
// one that cannot be made, one that is no folder, or a symbolic link whose target is missing.
bool makeOutputFolder(const std::string& folder, std::string& errorText);
