/*
 * Prepares a picture for keyed drawing, where pure black is the key colour, and words the refusal
 * of a wrong size. keyDarkPixels turns near-black into black; quantisePalette then has to keep
 * black exact while it reduces the colours, so keying belongs before it. Both change the image in
 * place, and it stays RGB: the palette indices are only a step on the way.
 */
#include "tools/quarn-kit/picture_conversion.h"

#include <libimagequant.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int PaletteSize = 256;
constexpr int BestQuality = 100;
constexpr uint8_t Opaque = 255;

struct LiqDeleter {
    void operator()(liq_attr* a) const { liq_attr_destroy(a); }
    void operator()(liq_image* i) const { liq_image_destroy(i); }
    void operator()(liq_result* r) const { liq_result_destroy(r); }
};

} // namespace

void keyDarkPixels(RgbImage& image) {
    for (Rgb& c : image.pixels) {
        // All three components must be dark: 15, 15, 15 becomes black, while 0, 0, 16 stays.
        if (c.r < KeyThreshold && c.g < KeyThreshold && c.b < KeyThreshold) c = Rgb{};
    }
}

bool quantisePalette(RgbImage& image, std::string& errorText) {
    // liq_image_create_rgba keeps a pointer to these pixels and does not copy them, so rgba is
    // declared before input and destroyed after it.
    std::vector<liq_color> rgba;
    rgba.reserve(image.pixels.size());
    for (const Rgb& c : image.pixels) rgba.push_back(liq_color{c.r, c.g, c.b, Opaque});
    std::unique_ptr<liq_attr, LiqDeleter> attr(liq_attr_create());
    if (!attr || liq_set_max_colors(attr.get(), PaletteSize) != LIQ_OK ||
        liq_set_quality(attr.get(), 0, BestQuality) != LIQ_OK) {
        errorText = "the colour quantiser cannot start";
        return false;
    }
    std::unique_ptr<liq_image, LiqDeleter> input(
        liq_image_create_rgba(attr.get(), rgba.data(), image.width, image.height, 0));
    liq_result* raw = nullptr;
    // Black must survive exactly: it is the key colour.
    if (!input || liq_image_add_fixed_color(input.get(), liq_color{0, 0, 0, Opaque}) != LIQ_OK ||
        liq_image_quantize(input.get(), attr.get(), &raw) != LIQ_OK) {
        errorText = "the colour quantiser failed on the picture";
        return false;
    }
    std::unique_ptr<liq_result, LiqDeleter> result(raw);
    std::vector<uint8_t> indices(image.pixels.size());
    if (liq_set_dithering_level(result.get(), 0.0f) != LIQ_OK ||
        liq_write_remapped_image(result.get(), input.get(), indices.data(), indices.size()) != LIQ_OK) {
        errorText = "the colour quantiser failed on the picture";
        return false;
    }
    // Fetched after the remapping, which may still refine the palette; result owns it. The image
    // is first changed below, so a failure above leaves it as it was.
    const liq_palette* palette = liq_get_palette(result.get());
    for (size_t i = 0; i < indices.size(); ++i) {
        const liq_color& c = palette->entries[indices[i]];
        image.pixels[i] = Rgb{c.r, c.g, c.b};
    }
    return true;
}

std::string sizeError(const RgbImage& image, int width, int height) {
    if (image.width == width && image.height == height) return {};
    return "is " + std::to_string(image.width) + " x " + std::to_string(image.height) +
           " pixels; it must be " + std::to_string(width) + " x " + std::to_string(height) +
           " (pictures are not scaled)";
}
