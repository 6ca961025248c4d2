// Fixture of whole drawings: a temporary directory, gdal_translate to make
// images and references in it, imgdraw, and the pixels of a PNG read with
// libpng.
#pragma once
#include <gtest/gtest.h>
#include <png.h>

#include <string>
#include <vector>

#include "support/test_support.h"

class DrawingTest : public ::testing::Test {
 protected:
  explicit DrawingTest(const std::string& tag) : dir(tag) {}
  void gdal(std::vector<std::string> args) {
    args.insert(args.begin(), {testsupport::tool_path("gdal_translate"), "-q"});
    testsupport::RunResult r = testsupport::run(args, dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }
  // The pixels of a PNG as PPM bytes.
  std::string pixels(const std::string& png) {
    png_image im{};
    im.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&im, (dir / png).c_str())) return "unreadable " + png;
    im.format = PNG_FORMAT_RGB;
    std::string rgb(PNG_IMAGE_SIZE(im), '\0');
    if (!png_image_finish_read(&im, nullptr, rgb.data(), 0, nullptr)) return "unreadable " + png;
    return "P6\n" + std::to_string(im.width) + " " + std::to_string(im.height) + "\n255\n" + rgb;
  }
  testsupport::RunResult imgdraw(std::vector<std::string> args) {
    args.insert(args.begin(), testsupport::bin("imgdraw").string());
    return testsupport::run(args, dir.path());
  }
  testsupport::TempDir dir;
};
