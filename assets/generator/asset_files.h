// Every file of the embedded data, by the name it has in assets/data.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int TitleTrailingBytes = 2; // the title file is two bytes longer than its rows

struct AssetFile {
    std::string name;
    std::vector<uint8_t> bytes;
};

// All asset files; a file whose content cannot be made has no bytes.
std::vector<AssetFile> buildAssetFiles();
