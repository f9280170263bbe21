// The texts of an XM module that the loader passes over: the module's name and its instruments' names.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ModuleTexts {
    std::string title;                        // the module name
    std::string tracker;                      // the tracker name
    std::vector<std::string> instrumentNames; // one per instrument the file announces and holds
};

// A fixed-length text field as shown to a person: printable ASCII up to the first zero byte, other bytes
// as '?', trailing blanks dropped.
std::string moduleText(const uint8_t* bytes, size_t length);
// Reads the texts from an XM module's bytes, walking its patterns and instruments as the loader does. A
// short or damaged file yields what its bytes hold: texts past the end are empty, instruments past the end
// are left out. Nothing is read outside bytes[0..size).
ModuleTexts readModuleTexts(const uint8_t* bytes, size_t size);
