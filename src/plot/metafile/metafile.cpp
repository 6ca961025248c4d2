// The metafile device layer: device selection and the forwarding entries.
#include "plot/metafile/metafile.h"

#include <cstring>

#include "fonts/font_interface.h"
#include "host/text_files.h"
#include "mapslots/records.h"
#include "vkbase/files.h"
#include "vkbase/text.h"

namespace {

// Call one entry of the current driver when it has it.
template <class F, class... A>
void forward(F UpdDriver::*entry, A&&... args) {
  // The driver is looked up again on every call, so nothing here holds a driver from an earlier
  // device. With no driver, or a null entry, the call returns at once and reference arguments keep
  // the values the caller gave them. Entries that must answer something therefore preset their
  // outputs, as UPDTXW does.
  const UpdDriver* d = upd_current_driver();
  if (d != nullptr && d->*entry != nullptr) (d->*entry)(args...);
}

}  // namespace

// The code is stored in the shared state before the driver is looked up, because
// upd_current_driver takes no argument.
void UPDMETA(const int& code, const char* name, int length, int& status) {
  UpdCommon& c = updcmn();
  c.device = code;
  // The flag goes back to 1 only in UPDINI, so a UPDCLS between the two calls forwards nothing.
  c.open = 0;
  c.page_clip = 0;
  status = 0;
  // A blank name skips the creation test, and the driver is opened with status 0.
  if (LENCHR(name, length) > 0) {
    // Prove that the output can be created, and leave no file behind: the
    // driver creates the real one.
    int unit = -1, created = 0;
    ACREAT(unit, name, length, created);
    if (created != 0) {
      // On this return the new device code stays selected and the open flag stays 0, but the
      // driver's own open has not run.
      status = -1;
      return;
    }
    ACLOSE(unit);
    ADELET(name, length, status);
  }
  const UpdDriver* d = upd_current_driver();
  // The size passed with the input field is its sizeof, which is its capacity only while that
  // field is an array and not a pointer.
  if (d != nullptr && d->open != nullptr)
    d->open(code, name, length, c.scale, c.pass, c.input, static_cast<int>(sizeof c.input));
}

void UPDPAG(float& x1, float& y1, float& x2, float& y2) {
  x1 = VALPGE(9);
  y1 = VALPGE(10);
  x2 = VALPGE(11);
  y2 = VALPGE(12);
  // Written as a negated test so that a NaN also selects the default. One bad upper value replaces
  // all four: x2 = 10 with y2 = 0 gives 0, 0, 8.5, 11.
  if (!(x2 > 0.0f && y2 > 0.0f)) {
    x1 = y1 = 0.0f;
    x2 = 8.5f;
    y2 = 11.0f;
  }
}

// UPDMETA clears this flag, so it has to be set after the device is selected. UPDCLP reads it for
// the WMF kind alone.
void UPDPCL(const int& flag) { updcmn().page_clip = flag; }

// The driver is found by kind, not through the current device, so the flag reaches the PostScript
// driver whichever device is selected.
void UPDBBX(const int& flag) {
  const UpdDriver* d = upd_driver_of(UpdKind::kPostScript);
  if (d != nullptr && d->bbx != nullptr) d->bbx(flag);
}

void UPDINI(int& p1, int& p2, float& p3, int& p4, int& p5, int& p6, int& p7, int& p8, int& p9,
            int& p10, int& p11, int& p12, int& p13, int& p14, int& p15, int& p16, int& p17) {
  // All seventeen arguments go through by reference, so the driver can fill them. This has to come
  // first, since p3 is read just below.
  forward(&UpdDriver::ini, p1, p2, p3, p4, p5, p6, p7, p8, p9, p10, p11, p12, p13, p14, p15,
          p16, p17);
  // The resolution is cut to a whole number, so 299.9 becomes 299. The local status is dropped and
  // the caller learns nothing of a font failure.
  int resolution = static_cast<int>(p3), status = 0;
  font_set_resolution(resolution, resolution, status);
  // Set even when no driver took the call; it is what lets the next UPDCLS through.
  updcmn().open = 1;
}

void UPDCLS() {
  // A second close, or one without UPDINI before it, stops here, so the driver closes once for
  // each opening.
  if (updcmn().open != 1) return;
  forward(&UpdDriver::cls);
  updcmn().open = 0;
}

void UPDNPG() { forward(&UpdDriver::npg); }
void UPDRS1() { forward(&UpdDriver::rs1); }
void UPDHCP() { forward(&UpdDriver::hcp); }
void UPDCTB(const int& index, ClrRec colour) { forward(&UpdDriver::ctb, index, colour); }
void UPDGBG() { forward(&UpdDriver::gbg); }
void UPDGND() { forward(&UpdDriver::gnd); }
void UPDPLN(const int& n, const std::int32_t* points) { forward(&UpdDriver::pln, n, points); }
void UPDSLC(ClrRec colour) { forward(&UpdDriver::slc, colour); }
void UPDDSH(const int& pattern) { forward(&UpdDriver::dsh, pattern); }
void UPDSLW(const int& width) { forward(&UpdDriver::slw, width); }
void UPDCAP(const int& cap) { forward(&UpdDriver::cap, cap); }
void UPDJON(const int& join) { forward(&UpdDriver::jon, join); }
void UPDPGN(const int& n, const std::int32_t* points) { forward(&UpdDriver::pgn, n, points); }
void UPDPED(const int& outline) { forward(&UpdDriver::ped, outline); }
void UPDSFC(ClrRec colour) { forward(&UpdDriver::sfc, colour); }
void UPDSFP(const int& pattern) { forward(&UpdDriver::sfp, pattern); }

void UPDLTL(const int& tile, const int& width, const int& height, const std::int32_t* bits) {
  forward(&UpdDriver::ltl, tile, width, height, bits);
}

void UPDSTL(const int& tile, const int& size_a, const int& size_b, ClrRec foreground,
            ClrRec background) {
  forward(&UpdDriver::stl, tile, size_a, size_b, foreground, background);
}

void UPDTXT(const char* text, int length, const int& n, const int& spacing, const float& height,
            const float& width, const float& angle, const float& slant, const float& gap,
            ClrRec colour, const int& x, const int& y) {
  forward(&UpdDriver::txt, text, length, n, spacing, height, width, angle, slant, gap, colour, x,
          y);
}

// When the driver has no such entry the answer is left as it was, so the caller should preset it.
void UPDFNT(const int& font, int& answer) { forward(&UpdDriver::fnt, font, answer); }

void UPDTXW(const int& font, const int& n, const int* codes, ClrRec colour, float* widths, int& spaced,
            int& status) {
  // The "gives none" answer is set before forwarding, so it stands when the driver has no such
  // entry. The widths are then untouched.
  status = 1;
  spaced = 0;
  forward(&UpdDriver::txw, font, n, codes, colour, widths, spaced, status);
}

void UPDMRK(const int& x, const int& y, const int& marker, const float& size,
            const float& previous) {
  forward(&UpdDriver::mrk, x, y, marker, size, previous);
}

void UPDSMC(ClrRec colour) { forward(&UpdDriver::smc, colour); }
void UPDRS2(const int& value) { forward(&UpdDriver::rs2, value); }

void UPDCLP(const int& x1, const int& y1, const int& x2, const int& y2) {
  if (upd_kind_of(updcmn().device) == static_cast<int>(UpdKind::kWmf)) {
    // The WMF/EMF output applies a clip rectangle only while map composition
    // has set the page clip.
    if (updcmn().page_clip == 1) forward(&UpdDriver::clp, x1, y1, x2, y2);
    // Called whether or not the clip above was applied. Other kinds never reach this entry through
    // UPDCLP.
    forward(&UpdDriver::cln, x1, y1, x2, y2);
    return;
  }
  forward(&UpdDriver::clp, x1, y1, x2, y2);
}

void UPDCLI(const int& flag) { forward(&UpdDriver::cli, flag); }

void UPDTXB(const int& x1, const int& y1, const int& x2, const int& y2) {
  // The CGM kind is stopped here even if its driver has filled the entry.
  if (upd_kind_of(updcmn().device) == static_cast<int>(UpdKind::kCgm)) return;
  forward(&UpdDriver::txb, x1, y1, x2, y2);
}

void UPDLOC(int& key, int& x, int& y) { forward(&UpdDriver::loc, key, x, y); }

void UPDIMB(const int& mode, const int& columns, const int& rows, const int& width,
            const int& height, const int& x, const int& y) {
  forward(&UpdDriver::imb, mode, columns, rows, width, height, x, y);
}

void UPDIMR(const int& x, const int& y, const int& width, const int& height, const int& columns,
            const int& rows, const std::int32_t* pixels) {
  forward(&UpdDriver::imr, x, y, width, height, columns, rows, pixels);
}

void UPDDOT(const int& x, const int& y, const int& size, ClrRec colour) {
  forward(&UpdDriver::dot, x, y, size, colour);
}

void UPDEPB(const int& x, const int& y, const float& scale, const std::int32_t* box) {
  forward(&UpdDriver::epb, x, y, scale, box);
}

void UPDEPI(const int& n, const std::int32_t* words) { forward(&UpdDriver::epi, n, words); }
void UPDEPE() { forward(&UpdDriver::epe); }

void UPDESC(const int& id, const char* text, int length) {
  forward(&UpdDriver::esc, id, text, length);
}

void UPDRS3(const int&, const int&, const int&, const int&, int& status) { status = -1; }
