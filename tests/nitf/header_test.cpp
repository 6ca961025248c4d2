// NITF 2.0 headers: what the reader accepts and refuses, the fields whose
// presence depends on others, the writer's refusals and its unchanged
// rewrite of every fixture.
#include <gtest/gtest.h>

#include <cstring>

#include "nitf/fixture.h"
#include "support/test_support.h"

namespace {

using namespace testsupport;
using nitffix::dump;
using nitffix::Image;

using nitffix::set;

// The change runs after prepare and before write_file, which computes HL, LISH, LI and FL, so a
// change may lengthen a header without touching those totals. The pixels are packed from im, not
// from the changed subheader. A failed write is recorded but the path is still returned, so the
// caller carries on.
std::string write_with(const TempDir& dir, const std::string& name, const Image& im,
                       const std::function<void(nitf_file&, nitf_image_subheader&)>& change) {
  nitf_file f;
  nitf_image_subheader s;
  nitffix::prepare(im, f, s);
  change(f, s);
  const std::string file = (dir / name).string();
  EXPECT_TRUE(nitffix::write_file(file, f, s, nitffix::pack(im)));
  return file;
}

// Each case switches on one conditional field and compares the lengths read back with those of the
// plain case. The deltas are the widths of what appears: 40 for an event text, 60 for IGEOLO, 4
// for COMRAT, 2 x 80 for two comments. User data lengths include a 3-byte overflow field, so five
// bytes of udid need UDIDL 8 and two bytes of udhd need UDHDL 5.
TEST(NitfHeader, ConditionalFieldsChangeTheLayoutAndReadBack) {
  TempDir dir("nitf");
  const Image im{2, 3, 1, 8, 'B', 0, 0};
  struct Case {
    const char* name;
    std::function<void(nitf_file&, nitf_image_subheader&)> change;
    int64_t hl_delta, lish_delta;
  };
  // The plain case has to stay first, because the loop takes its base lengths from the first file
  // it reads.
  const Case cases[] = {
      {"plain", [](nitf_file&, nitf_image_subheader&) {}, 0, 0},
      {"FSDWNG 999998", [](nitf_file& f, nitf_image_subheader&) { set(f.FSDWNG, "999998"); set(f.FSDEVT, "EVENT"); }, 40, 0},
      {"FSDWNG 999999", [](nitf_file& f, nitf_image_subheader&) { set(f.FSDWNG, "999999"); }, 0, 0},
      {"ISDWNG 999998", [](nitf_file&, nitf_image_subheader& s) { set(s.ISDWNG, "999998"); }, 0, 40},
      {"ICORDS G", [](nitf_file&, nitf_image_subheader& s) { s.ICORDS = 'G'; }, 0, 60},
      {"IC NM has no COMRAT", [](nitf_file&, nitf_image_subheader& s) { set(s.IC, "NM"); }, 0, 0},
      {"IC C3 has a COMRAT", [](nitf_file&, nitf_image_subheader& s) { set(s.IC, "C3"); }, 0, 4},
      {"two comments", [](nitf_file&, nitf_image_subheader& s) { s.NICOM = 2; set(s.ICOM[1], "second"); }, 0, 160},
      {"UDIDL 8", [](nitf_file&, nitf_image_subheader& s) { s.UDIDL = 8; s.udid = {'a', 'b', 'c', 'd', 'e'}; }, 0, 8},
      {"user header data", [](nitf_file& f, nitf_image_subheader&) { f.UDHDL = 5; f.udhd = {'x', 'y'}; }, 5, 0},
  };
  int64_t hl0 = 0, lish0 = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = write_with(dir, "h.ntf", im, c.change);
    nitf_file f;
    nitf_image_subheader s;
    ASSERT_EQ(nitf_open(file.c_str(), "rb", &f), 0);
    ASSERT_EQ(nitf_read_image_subheader(0, &f, &s), 0);
    // Zero means the base is not yet taken; a header that was read has a length above zero, so
    // this runs once.
    if (hl0 == 0) {
      hl0 = f.HL;
      lish0 = f.segments[0].subheader[0];
    }
    EXPECT_EQ(f.HL - hl0, c.hl_delta);
    EXPECT_EQ(f.segments[0].subheader[0] - lish0, c.lish_delta);
    EXPECT_EQ(s.NROWS, 2);
    EXPECT_EQ(s.NCOLS, 3);
    EXPECT_EQ(s.NBPP, 8);
    // Segment kinds count from 1 here, so kind 1 is segments[0], and the first image subheader
    // starts right where the file header ends.
    EXPECT_EQ(nitf_segment_offset(1, 0, &f), f.HL);
    // Empty tables are skipped: the first data extension would follow image 0.
    EXPECT_EQ(nitf_segment_offset(5, 0, &f), f.FL);
    std::vector<uint8_t> row(3);
    const int sel[3] = {0, 0, 0};
    // The NM and C3 cases change only the subheader; the data behind it is still plain packed
    // samples, with no mask table or JPEG stream, so their rows are not read.
    if (std::strncmp(s.IC, "NC", 2) == 0) {
      ASSERT_EQ(nitf_read_row(&f, &s, sel, 1, 1, row), 0);
      EXPECT_EQ(row[2], nitffix::sample(0, 1, 2, 8));
    }
    nitf_image_subheader_free(&s);
    nitf_close(&f);
  }
}

// Damaged copies of one good file are tried both through nitf_open and through the driver, then
// single subheader bytes are spoiled in a file whose own header still opens.
TEST(NitfHeader, BadFilesAreRefused) {
  TempDir dir("nitf");
  const Image im{2, 3, 1, 8, 'B', 0, 0};
  const std::string good = write_with(dir, "good.ntf", im, [](nitf_file&, nitf_image_subheader&) {});
  const std::string bytes = nitffix::slurp(good);
  std::string v21 = bytes;
  // The signature and version take nine characters in each form, so overwriting them in place
  // shifts no later field.
  std::memcpy(v21.data(), "NITF02.10", 9);
  write_file(dir / "v21.ntf", v21);
  std::string nsif = bytes;
  std::memcpy(nsif.data(), "NSIF01.00", 9);
  write_file(dir / "nsif.ntf", nsif);
  write_file(dir / "short.ntf", bytes.substr(0, 300));
  write_file(dir / "empty.ntf", "");
  // A later version is named as such; a 2.0 file cut short is not taken
  // for one.
  const std::pair<const char*, std::string> cases[] = {
      {"v21.ntf", "v21.ntf is a NITF 2.1 file: not supported"},
      {"nsif.ntf", "nsif.ntf is an NSIF file: not supported"},
      {"short.ntf", "cannot read NITF 2.0 file " + (dir / "short.ntf").string() + ": cut short, damaged or not NITF"},
      {"empty.ntf", "cannot read NITF 2.0 file"},
      {"missing.ntf", "cannot read NITF 2.0 file"},
  };
  // Nothing writes missing.ntf, so that case covers a file that does not exist.
  for (const auto& [name, says] : cases) {
    SCOPED_TRACE(name);
    nitf_file f;
    EXPECT_EQ(nitf_open((dir / name).string().c_str(), "rb", &f), -1);
    // A refused open must leave no stream behind, which is why this loop has no nitf_close.
    EXPECT_EQ(f.fp, nullptr);
    const RunResult r = dump({(dir / name).string(), "--rewrite", "out.ntf"}, dir);
    EXPECT_NE(r.exit_code, 0);
    EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
    // The two sides must agree: the words "NITF 2.0" appear in the message exactly when the
    // expected text has them, so the message for v21.ntf must not mention 2.0.
    EXPECT_EQ(r.err.find("NITF 2.0") == std::string::npos, says.find("NITF 2.0") == std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "out.ntf"));
  }
  nitf_file f;
  EXPECT_EQ(nitf_open("", "rb", &f), -1);
  EXPECT_EQ(nitf_open(good.c_str(), "", &f), -1);
  EXPECT_EQ(nitf_open(good.c_str(), "rb", nullptr), -1);
  EXPECT_EQ(nitf_close(nullptr), -1);

  // Subheader counts out of range, written into a good file at their
  // places in image subheader 0 (no IGEOLO, no COMRAT).
  nitf_file h;
  ASSERT_EQ(nitf_open(good.c_str(), "rb", &h), 0);
  const int64_t hl = h.HL;
  nitf_close(&h);
  struct Field {
    const char* name;
    int offset;  // from the start of the subheader
    char value;
  };
  // The offsets follow from the field widths: NICOM at 372 takes one byte and IC two, giving
  // NBANDS at 375; its one byte and the 12 bytes of IREPBAND, ISUBCAT, IFC and IMFLT lead to NLUTS
  // at 388. Each is one character wide, so replacing one byte changes the whole field.
  const Field fields[] = {
      {"NBANDS 0", 375, '0'},
      {"NICOM A", 372, 'A'},
      {"NLUTS 5", 388, '5'},
  };
  for (const Field& fd : fields) {
    SCOPED_TRACE(fd.name);
    std::string b = bytes;
    b[hl + fd.offset] = fd.value;
    write_file(dir / "bad.ntf", b);
    nitf_file g;
    nitf_image_subheader s;
    // The open must succeed, since only the subheader was altered; the refusal then belongs to the
    // subheader reader alone.
    ASSERT_EQ(nitf_open((dir / "bad.ntf").string().c_str(), "rb", &g), 0);
    EXPECT_EQ(nitf_read_image_subheader(0, &g, &s), -1);
    EXPECT_TRUE(s.udid.empty());
    nitf_close(&g);
  }
}

TEST(NitfWriter, FieldsThatDoNotFitFailTheWrite) {
  TempDir dir("nitf");
  const Image im{2, 3, 1, 8, 'B', 0, 0};
  struct Case {
    const char* name;
    std::function<void(nitf_file&, nitf_image_subheader&)> change;
    bool file_header;
  };
  // FTITLE is filled to its last byte, terminator included, giving 81 characters for an
  // 80-character field. NELUT 65537 would fit its five digits, so it is the range that refuses it,
  // and the table is resized to match so that the count is the only fault.
  const Case cases[] = {
      {"FTITLE 81", [](nitf_file& f, nitf_image_subheader&) { std::memset(f.FTITLE, 'T', sizeof f.FTITLE); }, true},
      {"negative FL", [](nitf_file& f, nitf_image_subheader&) { f.FL = -1; }, true},
      {"length without data", [](nitf_file& f, nitf_image_subheader&) { f.XHDL = 4; }, true},
      {"NICOM 10", [](nitf_file&, nitf_image_subheader& s) { s.NICOM = 10; }, false},
      {"NELUT 65537", [](nitf_file&, nitf_image_subheader& s) { s.bands[0].NLUTS = 1; s.bands[0].NELUT = 65537; s.bands[0].lut.resize(65537); }, false},
      {"NCOLS of 9 digits", [](nitf_file&, nitf_image_subheader& s) { s.NCOLS = 123456789; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nitf_file f;
    nitf_image_subheader s;
    nitffix::prepare(im, f, s);
    // These cases call the header writers directly and bypass write_file, so HL is set by hand;
    // the subheader's position is measured from it below.
    f.HL = 400;
    c.change(f, s);
    f.fp = std::fopen((dir / "w.ntf").string().c_str(), "wb+");
    ASSERT_TRUE(f.fp);
    if (c.file_header) {
      EXPECT_EQ(nitf_write_file_header(&f), -1);
    } else {
      // The file header must go through first, or the failure could not be pinned on the
      // subheader.
      EXPECT_EQ(nitf_write_file_header(&f), 0);
      EXPECT_EQ(nitf_write_image_subheader(0, &f, &s), -1);
      if (s.NICOM == 10) {
        EXPECT_EQ(ftello(f.fp) - f.HL, 372);  // stops before NICOM
      }
    }
    std::fclose(f.fp);
  }
  // A short text is left-justified and blank-filled.
  nitf_file f;
  nitf_image_subheader s;
  nitffix::prepare(im, f, s);
  // Unlike set, strcpy adds no blanks, so the padding found in the file must come from the writer.
  std::strcpy(f.FTITLE, "short");
  std::strcpy(f.OSTAID, "AB");
  const std::string file = (dir / "short.ntf").string();
  ASSERT_TRUE(nitffix::write_file(file, f, s, nitffix::pack(im)));
  const std::string bytes = nitffix::slurp(file);
  // OSTAID follows 9 + 2 + 4 bytes of signature, CLEVEL and STYPE, hence 15; its 10 bytes and the
  // 14 of FDT put FTITLE at 39.
  EXPECT_EQ(bytes.substr(15, 10), "AB        ");
  EXPECT_EQ(bytes.substr(39, 80), "short" + std::string(75, ' '));
}

// A fixture that could not be written is listed as an empty name, which the loop rejects before
// running the driver.
TEST(NitfWriter, RewriteReproducesEveryFixture) {
  TempDir dir("nitf");
  std::vector<std::string> files;
  // Blocks of 4 x 4 do not divide 9 x 13 evenly, so the last row and column of blocks reach past
  // the image.
  files.push_back(nitffix::write_image((dir / "a.ntf").string(), {9, 13, 3, 8, 'P', 4, 4, "NC", "RGB"}) ? "a.ntf" : "");
  files.push_back(write_with(dir, "b.ntf", {2, 3, 1, 8, 'B', 0, 0}, [](nitf_file& f, nitf_image_subheader& s) {
    set(f.FSDWNG, "999998");
    set(f.FSDEVT, "EVENT");
    s.ICORDS = 'G';
    s.NICOM = 1;
    set(s.ICOM[0], "comment");
    // Two tables of three entries each account for the six lut bytes.
    s.bands[0].NLUTS = 2;
    s.bands[0].NELUT = 3;
    s.bands[0].lut = {1, 2, 3, 4, 5, 6};
    // The length counts the 3-byte overflow field as well as the three data bytes.
    s.IXSHDL = 6;
    s.ixshd = {'x', 'y', 'z'};
  }));
  files.push_back(nitffix::write_jpeg_image((dir / "j.ntf").string(), {40, 48, 3, 8, 'P', 16, 16, "C3", "RGB", "00.0"}, 80) ? "j.ntf" : "");
  nitffix::Frame cadrg;
  cadrg.mask = true;
  files.push_back(nitffix::write_frame((dir / "f.ntf").string(), cadrg) ? "f.ntf" : "");
  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    ASSERT_FALSE(name.empty());
    // write_with returned a full path while the other entries are bare names; taking the file name
    // brings both to the same form.
    const std::string in = (dir / fs::path(name).filename().string()).string();
    const RunResult r = dump({in, "--rewrite", "out.ntf"}, dir);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(nitffix::slurp((dir / "out.ntf").string()), nitffix::slurp(in));
  }
}

TEST(NitfHeader, DumpPrintsFieldsByName) {
  TempDir dir("nitf");
  const std::string file = write_with(dir, "d.ntf", {2, 3, 1, 8, 'B', 0, 0}, [](nitf_file&, nitf_image_subheader&) {});
  const RunResult r = dump({file}, dir);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The newline in each text makes the value match to its end, so NROWS 20 would not pass for
  // NROWS 2.
  for (const char* want : {"FHDR NITF02.00\n", "NUMI 1\n", "NROWS 2\n", "NCOLS 3\n", "IMODE B\n", "NBPP 8\n", "IC NC\n"})
    EXPECT_NE(r.out.find(want), std::string::npos) << want;
}

}  // namespace

namespace {

TEST(NitfHeader, DataExtensionSubheadersFollowTheImages) {
  TempDir dir("nitf");
  const Image im{2, 3, 1, 8, 'B', 0, 0};
  // One pass has four bytes of user-defined subheader fields and the other has none.
  for (int shl : {4, 0}) {
    SCOPED_TRACE(shl);
    const std::string pad(40, ' ');
    // The subheader is assembled by hand and comes to 209 bytes with DESSHL 0000, or 213 with the
    // four bytes abcd.
    const std::string des = "DE" + std::string("TEST_DES") + std::string(17, ' ') + "01U" + pad + pad + pad +
                            pad.substr(0, 20) + pad.substr(0, 20) + "      " + "      " + "000" +
                            (shl ? "0004abcd" : "0000");
    nitf_file f;
    nitf_image_subheader s;
    nitffix::prepare(im, f, s);
    f.segments[4].count = 1;
    // The declared lengths must equal what is appended below: the size of des, then 5 for "hello".
    f.segments[4].subheader = {int64_t(des.size())};
    f.segments[4].data = {5};
    const std::string file = (dir / "des.ntf").string();
    ASSERT_TRUE(nitffix::write_file(file, f, s, nitffix::pack(im)));
    // This is the testsupport write_file, which replaces the file's contents. The extension has to
    // be appended before nitf_open, as the header already declares it.
    write_file(file, nitffix::slurp(file) + des + "hello");
    ASSERT_EQ(nitf_open(file.c_str(), "rb", &f), 0);
    nitf_des_subheader d;
    // With a single extension, index 1 is just past the end.
    EXPECT_EQ(nitf_read_des_subheader(1, &f, &d), -1);
    ASSERT_EQ(nitf_read_des_subheader(0, &f, &d), 0);
    EXPECT_EQ(std::string(d.DESTAG), "TEST_DES" + std::string(17, ' '));
    EXPECT_EQ(d.DESVER, 1);
    EXPECT_EQ(d.DESSHL, shl);
    EXPECT_EQ(std::string(d.fields.begin(), d.fields.end()), shl ? "abcd" : "");
    // With DESSHL 0 the data is expected to come back empty, although the header declares five
    // bytes of it.
    EXPECT_EQ(std::string(d.data.begin(), d.data.end()), shl ? "hello" : "");
    nitf_des_subheader_free(&d);
    nitf_close(&f);
  }
}

}  // namespace
