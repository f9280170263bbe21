// A fresh, small windowless display for every test.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "display/display.h"
#include "display/present_hook.h"

class DisplayTest : public ::testing::Test {
  protected:
    void SetUp() override { resetDisplay(ScreenWidth, ScreenHeight); }
    void TearDown() override { resetDisplay(0, 0); }

    // Every facility down, sprites and quads gone, then a black width x height back buffer (none for 0).
    static void resetDisplay(int32_t width, int32_t height) {
        releaseQuadSprites();
        closeKeyboard();
        closeVideo();
        closeBackBuffer();
        releaseSprites();
        setPresentHook(nullptr, nullptr);
        applicationActive = true;
        if (width > 0) openBackBuffer(width, height);
    }

    static uint16_t pixelAt(int32_t x, int32_t y) { return backBufferPixels()[y * backBufferWidth() + x]; }
    static std::vector<uint16_t> backBufferCopy() {
        return {backBufferPixels(), backBufferPixels() + backBufferWidth() * backBufferHeight()};
    }
    static void loadBmp(int32_t n, const std::vector<uint8_t>& bmp, int32_t mode = SpriteModeOrdinary) {
        loadSpriteFromMemory(n, bmp.data(), bmp.size(), mode);
    }
};
