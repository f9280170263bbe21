// libFuzzer target: the kit's picture reader on any bytes. Whatever the input, the reader returns: a picture
// of the size its check let through, or a one-line reason; no crash, leak or sanitizer report.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/quarn-kit/picture_input.h"

namespace {

// Above every picture the kit takes (the title, 640 x 169, and the widest glyph sheet), and small enough
// that the fuzzer spends its time on the decoders rather than on allocating pixels.
constexpr int LargestSide = 6144;
constexpr int64_t LargestArea = int64_t{1} << 20;

std::string kitSized(int width, int height) {
    if (width > 0 && height > 0 && width <= LargestSide && height <= LargestSide &&
        int64_t{width} * height <= LargestArea)
        return {};
    return "is " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    RgbImage image;
    std::string error;
    if (decodePicture(bytes, kitSized, image, error)) {
        // A picture the check let through, every pixel present.
        if (!kitSized(image.width, image.height).empty() ||
            image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height))
            __builtin_trap();
    } else if (error.empty() || error.find('\n') != std::string::npos) {
        __builtin_trap(); // a refusal says why, in one line
    }
    return 0;
}
