// A scratch font directory for tests of the outline engine: typeface
// libraries are written there and the engine's directories point at it.
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fonts/outline/engine_mem.h"
#include "fonts/outline/font_select.h"
#include "fonts/outline/scale.h"
#include "ifont_writer.h"

class IfEngineTest : public ::testing::Test {
 protected:
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("ifengine_" + std::to_string(getpid()));
  EngineConfig saved = engine_config();
  void SetUp() override {
    std::filesystem::create_directories(dir);
    std::snprintf(engine_config().font_dir, sizeof engine_config().font_dir, "%s", dir.c_str());
    std::snprintf(engine_config().work_dir, sizeof engine_config().work_dir, "%s", dir.c_str());
    mem_set_budgets();
    scale_forget();
  }
  void TearDown() override {
    engine_exit();
    engine_config() = saved;
    std::filesystem::remove_all(dir);
  }
  // The typefaces and all fifteen plugins as lib.tfl, with their
  // directory if.fnt.
  void write_library(std::vector<ifw::Typeface> faces) {
    for (int32_t n : ifw::kAllPlugins) faces.push_back(ifw::Typeface{n});
    std::vector<ifw::DirItem> items;
    std::ofstream(dir / "lib.tfl", std::ios::binary) << ifw::library(faces, "lib.tfl", items);
    std::ofstream(dir / "if.fnt", std::ios::binary) << ifw::directory(items);
  }
};
