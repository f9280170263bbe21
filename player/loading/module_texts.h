// The texts of an XM module that the loader passes over: the module's name, its instruments' and samples'
// names, and what the loader does not keep of a sample (its stored width).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A sample's header as the file has it.
struct SampleTexts {
    std::string name;
    int32_t storedBits; // 8 or 16: the loader widens every sample to 16 bits
};

struct ModuleTexts {
    std::string title;                             // the module name
    std::string tracker;                           // the tracker name
    std::vector<std::string> instrumentNames;      // one per instrument the file announces and holds
    std::vector<std::vector<SampleTexts>> samples; // per instrument, every sample header it holds
    uint32_t version;                              // the format version, 0x0104 for "1.04"
};

// Turns a fixed-length text field into what a person is shown.
using TextDecoder = std::string (*)(const uint8_t* bytes, size_t length);

// A fixed-length text field as shown to a person: printable ASCII up to the first zero byte, other bytes
// as '?', trailing blanks dropped.
std::string moduleText(const uint8_t* bytes, size_t length);
// Reads the texts from an XM module's bytes, walking its patterns and instruments as the loader does. A
// short or damaged file yields what its bytes hold: texts past the end are empty, instruments past the end
// are left out. Nothing is read outside bytes[0..size).
// decode turns each text field into what is shown (moduleText unless told otherwise).
ModuleTexts readModuleTexts(const uint8_t* bytes, size_t size, TextDecoder decode = moduleText);
