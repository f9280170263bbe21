/*
 * Runs the asset generator as a separate process and compares the files it writes with the
 * committed ones under assets/data. The bytes embedded in the program are compared with the same
 * committed files, so generator, data folder and embedded arrays are held to one content. The
 * generator's output goes to a TempDir, which is deleted when the test ends.
 */
#include "assets/embedded_assets.h"
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty vector, with no error of its own.
std::vector<uint8_t> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::set<std::string> fileNames(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

// The source tree from the test environment, else the one this test was configured from.
fs::path committedData() {
    // A variable that is set but empty counts as unset.
    const char* source = std::getenv("QUARN_SOURCE_DIR");
    return fs::path(source && *source ? source : QUARN_SOURCE_TREE) / "assets" / "data";
}

struct TempDir {
    // The process id keeps test processes that run at the same time out of each other's folder.
    fs::path path = fs::temp_directory_path() / ("quarn-assets-" + std::to_string(getpid()));
    TempDir() { fs::create_directories(path); }
    ~TempDir() { fs::remove_all(path); }
};

TEST(AssetGenerator, ReproducesTheCommittedDataByteForByte) {
    ASSERT_TRUE(fs::is_directory(committedData())) << committedData();
    const TempDir out;
    const std::string command =
        std::string("\"") + QUARN_ASSET_GENERATOR + "\" \"" + out.path.string() + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::set<std::string> names = fileNames(committedData());
    // Comparing the sets of names catches a missing file as well as an extra one; the loop below
    // visits the committed names only.
    EXPECT_EQ(fileNames(out.path), names);
    for (const std::string& name : names) {
        EXPECT_TRUE(readFile(out.path / name) == readFile(committedData() / name)) << name << " differs";
    }
}

TEST(AssetGenerator, RejectsAWrongCommandLineAndAnUnwritableFolder) {
    const std::string generator = std::string("\"") + QUARN_ASSET_GENERATOR + "\"";
    EXPECT_NE(std::system((generator + " 2>/dev/null").c_str()), 0);
    EXPECT_NE(std::system((generator + " /nonexistent/quarn/folder 2>/dev/null").c_str()), 0);
}

TEST(EmbeddedData, IsTheCommittedFiles) {
    auto bytesOf = [](EmbeddedBytes b) { return std::vector<uint8_t>(b.data, b.data + b.size); };
    EXPECT_TRUE(bytesOf(titlePictureBmp()) == readFile(committedData() / "title.bmp")) << "title.bmp";
    EXPECT_TRUE(bytesOf(smokeTextureBmp()) == readFile(committedData() / "smoke.bmp")) << "smoke.bmp";
    EXPECT_TRUE(bytesOf(logoBmp()) == readFile(committedData() / "logo.bmp")) << "logo.bmp";
    EXPECT_TRUE(bytesOf(scrollTextBytes()) == readFile(committedData() / "scroll_text.txt"))
        << "scroll_text.txt";
    std::vector<uint8_t> pack;
    // The bitmaps are joined in index order with nothing between them, so a swapped glyph or a
    // wrong size shows as a difference from glyphs.bin.
    for (int i = 0; i < GlyphCount; ++i) {
        const std::vector<uint8_t> glyph = bytesOf(glyphs()[i].bitmap);
        pack.insert(pack.end(), glyph.begin(), glyph.end());
    }
    EXPECT_TRUE(pack == readFile(committedData() / "glyphs.bin")) << "glyphs.bin";
}

} // namespace
