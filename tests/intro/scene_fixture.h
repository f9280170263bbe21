// A scene over a fresh windowless back buffer, with the real sine table and no sprites yet.
#pragma once
#include <gtest/gtest.h>

#include "assets/embedded_assets.h"
#include "intro/scene.h"
#include "tests/display/display_fixture.h"

class SceneTest : public DisplayTest {
  protected:
    void SetUp() override {
        DisplayTest::SetUp();
        scene.sineTable = sineTable();
    }
    Scene scene{};
};
