// CGM interpreter element loop: reading element by element, finishing and
// skipping elements, positioning on a picture, rewinding, the pause between
// pictures, the open, interpret and list operations, and cgx_draw_file.
#include <chrono>
#include <thread>

#include "cgm/interp/interp.h"

namespace {
CgxContext* current = nullptr;

bool is(const CgxContext& cx, int cls, int id) { return cx.cdopcl == cls && cx.cdopid == id; }

int severity(const CgxContext& cx, int code) { return cgx_severity(&cx, code); }

// Reads a line of up to 80 characters from the standard input.
void read_answer() {
  // Characters beyond the 80th stay in the standard input and answer the next pause.
  char line[81];
  if (!std::fgets(line, sizeof line, stdin)) return;
}
}  // namespace

int cgx_unsupported(CgxContext&) { return -2; }

// Clears the state left by the previous element before the codec of the current encoding reads the
// next header. An encoding without a codec gives -32.
void cgx_read_header(CgxContext& cx, int& status) {
  status = 0;
  cx.element_offset = cgx_stream_bits(cx) / 8;
  // Elements met inside a defaults replacement are not counted, so the number passed to the
  // device's notifications does not advance for them.
  if (!(cx.state & kCgxDefaultsReplacement)) ++cx.elements_read;
  cx.string_open = false;
  cx.point_list_start = cx.colour_list_start = false;
  const CgxCodec* c = cgx_codec(cx.encoding);
  if (c)
    c->header(cx, status);
  else
    status = -32;
}

void cgx_skip_element(CgxContext& cx, int& status) {
  status = 0;
  cx.local_colour_prec = 8;
  if (const CgxCodec* c = cgx_codec(cx.encoding))
    c->skip(cx, status);
  else
    status = -32;
}

// Skips what the handler left unread and, if asked, checks how much that was. Both problems are
// reported, but only the more severe one is returned, with a tie going to the leftover data.
void cgx_finish_element(CgxContext& cx, bool check, int& status) {
  long bits = cx.cbpont;
  long offset = cx.buffer_offset;
  int skip = 0;
  cgx_skip_element(cx, skip);
  int extra = 0;
  // The distance skipped is the byte movement of the buffer plus the bit movement within it, so it
  // holds when the skip refills the buffer. Up to 8 bits pass as padding; 16 leftover bits give
  // -37.
  if (check && cx.encoding == 1 && (cx.buffer_offset - offset) * 8 + (cx.cbpont - bits) > 8) extra = -37;
  if (extra) cgx_report(&cx, extra);
  if (skip) cgx_report(&cx, skip);
  status = severity(cx, skip) > severity(cx, extra) ? skip : extra;
}

void cgx_rewind(CgxContext& cx, int& status) {
  status = 0;
  if (!cx.file || std::fseek(cx.file, 0, SEEK_SET) != 0) {
    status = kCgxSeekError;
    return;
  }
  cx.pictures_seen = 0;
  cx.elements_read = 0;
  cx.cbrecn = 0;
  cx.buffer_offset = 0;
  cgx_rewind_reading(cx);
  // A metafile whose descriptor is behind it returns to the state between pictures, so that
  // cgx_seek_picture does not take it for one that was never started.
  cx.state = (cx.state == kCgxBeforeMetafile || cx.state == kCgxMetafileDesc) ? kCgxBeforeMetafile
                                                                              : kCgxBetweenPictures;
}

void cgx_pause(CgxContext& cx, int& status) {
  status = 0;
  using PauseFn = void (*)(void*, int, int, int&);
  if (auto fn = cgx_slot<PauseFn>(&cx, 54)) {
    fn(cx.device, 1, cx.pause_seconds, status);
    return;
  }
  // Without a device pause, only a primary workstation of category 1 makes the interpreter wait.
  if (cx.primary < 0 || cx.workstations[cx.primary].category != 1) return;
  // A negative time waits for Return; otherwise the value is a delay in seconds, skipped while
  // nothing has been drawn.
  if (cx.pause_seconds < 0) {
    std::printf("Hit Return for next picture\n");
    std::fflush(stdout);
    read_answer();
  } else if (!cx.no_primitive_yet) {
    std::this_thread::sleep_for(std::chrono::seconds(cx.pause_seconds));
  }
}

// Runs elements through header, dispatch and finish until a stopping element: in mode 1 the start
// of a picture or the end of the metafile, in other modes the end of a picture. Errors below
// severity 2 are reported and reading goes on; the rest leave the loop.
void cgxtrn(CgxContext& cx, int mode, int& status) {
  current = &cx;
  status = 0;
  if (mode == 2) cgx_begin_picture_state(cx);
  for (;;) {
    cgx_read_header(cx, status);
    if (status) break;
    if (cx.trace_level > 0) {
      if (cx.encoding == 1)
        std::fprintf(cx.trace, "cgxtrn: class,opcode,offset,length %ld %ld %ld %ld\n", static_cast<long>(cx.cdopcl),
                     static_cast<long>(cx.cdopid), cx.element_offset, cx.param_bits / 8);
      else
        std::fprintf(cx.trace, "cgxtrn: class,opcode,offset %ld %ld %ld\n", static_cast<long>(cx.cdopcl),
                     static_cast<long>(cx.cdopid), cx.element_offset);
      std::fflush(cx.trace);
    }
    cgx_dispatch(cx, status);
    // Handlers use positive values as counts, so one left over here is turned into an error code.
    if (status > 0) status = -35;
    if (status) {
      if (severity(cx, status) >= 2) break;
      cgx_report(&cx, status);
    }
    // Finishing also moves past the unread parameters, so it must run after a mild error too, or
    // the next header would be read from the middle of this element.
    cgx_finish_element(cx, !is(cx, 1, 11), status);
    if (severity(cx, status) >= 2) break;
    bool last = mode == 1 ? (is(cx, 0, 3) || is(cx, 0, 2)) : is(cx, 0, 5);
    if (last) return;
  }
  if (status) {
    cgx_report(&cx, status);
    if (!cx.no_primitive_yet) {
      int st = 0;
      cgx_pause(cx, st);
    }
  }
}

void cgx_seek_picture(CgxContext& cx, int n, int& status) {
  status = 0;
  // Opening the metafile already reads the first picture's start, so a request for picture 1
  // directly afterwards needs no movement.
  if (n == cx.pictures_seen && is(cx, 0, 3) && cx.state == kCgxPictureDesc) return;
  // The stream is only scanned forwards. Going back, or to the same picture again, starts from the
  // beginning with the count at 0.
  if (cx.pictures_seen >= n) {
    cgx_rewind(cx, status);
    if (status) return;
    cx.state = kCgxBetweenPictures;
  }
  if (cx.state == kCgxBeforeMetafile && cx.pictures_seen == 0) {
    status = -43;
    return;
  }
  for (;;) {
    cgx_read_header(cx, status);
    if (status) return;
    // Running into the end of the metafile rewinds it and gives -22, which interpret_pictures and
    // list_pictures take as the normal end of their loops.
    if (is(cx, 0, 2)) {
      int st = 0;
      cgx_rewind(cx, st);
      status = -22;
      return;
    }
    if (is(cx, 0, 3) && cx.pictures_seen + 1 == n) {
      // cgx_begin_picture accepts only certain states and increments the count itself, hence this
      // assignment and the + 1 in the test above.
      cx.state = kCgxBetweenPictures;
      cgx_begin_picture(cx, status);
      cgx_skip_element(cx, status);
      return;
    }
    if (is(cx, 0, 3)) ++cx.pictures_seen;
    if (is(cx, 0, 5)) cx.state = kCgxBetweenPictures;
    cgx_skip_element(cx, status);
    if (status) return;
  }
}

void cgx_begin_picture(CgxContext& cx, int& status) {
  status = 0;
  // While listing, pictures are begun without being interpreted, so the state is not held against
  // them.
  if (!(cx.state & (kCgxMetafileDesc | kCgxBetweenPictures)) && !cx.listing) {
    status = -34;
    return;
  }
  ++cx.pictures_seen;
  cx.state = kCgxPictureDesc;
  if (cx.version == 0) {
    status = -4;
    return;
  }
  // A negative result is a read error, 0 means there was no name, and a positive one is success
  // and must be cleared.
  status = cgx_read_text(cx, 1023, cx.picture_name);
  if (status < 0) return;
  if (status == 0) {
    status = -12;
    return;
  }
  status = 0;
  if (auto fn = cgx_slot<CgxNameFn>(&cx, 70)) fn(cx.device, 3, cx.picture_name.c_str(), status);
}

namespace {
// Takes the open file, the encoding and the record length from the first three cells, resets the
// reading state and interprets up to the first picture.
void open_metafile(CgxContext& cx, int count, CgxCell* cells, int& status) {
  if (count < 3) {
    status = -35;
    return;
  }
  cx.file = static_cast<FILE*>(cells[0].p);
  cx.encoding = cells[1].i;
  cx.record_bytes = cells[2].i;
  // Rounds up to whole 4-byte words: 10 bytes need 3.
  cx.record_words = (cx.record_bytes + 3) / 4;
  cx.state = kCgxBeforeMetafile;
  cx.version = 0;
  cx.pictures_seen = 0;
  cx.elements_read = 0;
  cx.fonts.clear();
  cx.font_cache.clear();
  cx.no_primitive_yet = true;
  // Clear text takes a word a character, so its records are bounded by the
  // buffer's words too; a record needs room for at least two bytes.
  bool too_large = cx.record_words > kCgxRecordWords || (cx.encoding == 3 && cx.record_bytes > kCgxRecordWords);
  if (cx.record_bytes < 2) cx.record_bytes = 0;
  cgx_metafile_defaults(cx);
  if (too_large || cx.record_bytes == 0) {
    status = -6;
  } else {
    cgx_read_font_config(cx, cx.font_config_name.c_str(), status);
    if (status == 0) cgx_rewind(cx, status);
  }
  if (status) {
    cgx_report(&cx, status);
    return;
  }
  cgxtrn(cx, 1, status);
}

void interpret_pictures(CgxContext& cx, int count, CgxCell* cells, int& status) {
  // The first cell says how many picture numbers follow, limited to the cells really passed.
  int n = count > 0 ? std::min(cells[0].i, count - 1) : 0;
  int p = 0;
  bool run = false;
  for (int i = 1; i <= n; ++i) {
    do {
      // A picture number of 0 asks for all pictures: `p` then advances by one each round until the
      // seek returns -22.
      if (cells[i].i == 0 || cx.all_pictures) {
        run = cx.all_pictures = true;
        ++p;
      } else {
        run = cx.all_pictures = false;
        p = cells[i].i;
      }
      cgx_seek_picture(cx, p, status);
      if (status) {
        if (run && status == -22) {
          status = 0;
          run = false;
          // In a do-while this jumps to the condition, which is now false, so the run ends and the
          // next cell is taken.
          continue;
        }
        cgx_report(&cx, status);
        return;
      }
      cgxtrn(cx, 2, status);
      if (severity(cx, status) >= 2) return;
    } while (run);
  }
}

// Writes a number, a name length and one cell per character for each picture, starting at cell 3.
// Cell 1 tells why the listing stopped: 2 at the end of the metafile, 1 when the cells ran short.
// Cell 2 is incremented, not cleared, so its start value is the caller's.
void list_pictures(CgxContext& cx, int count, CgxCell* cells, int& status) {
  if (count < 3) {
    status = -35;
    return;
  }
  cx.listing = true;
  if (cells[0].i == 1) {
    cgx_rewind(cx, status);
    if (status) {
      cgx_report(&cx, status);
      return;
    }
  }
  int used = 3;
  for (int p = cx.pictures_seen + 1;; ++p) {
    cgx_seek_picture(cx, p, status);
    if (status == -22) {
      cells[1].i = 2;
      status = 0;
      break;
    }
    if (status) {
      cgx_report(&cx, status);
      break;
    }
    int len = static_cast<int>(cx.picture_name.size());
    if (used + 2 + len > count) {  // never past the caller's cells
      cells[1].i = 1;
      break;
    }
    ++cells[2].i;
    cells[used++].i = p;
    cells[used++].i = len;
    for (char c : cx.picture_name) cells[used++].i = static_cast<signed char>(c);
    // Stops before the next picture is sought, so that a later call can go on with it. The name is
    // read with a limit of 1023, and with number and length an entry needs 1025 cells.
    if (count - used < 1026) {
      cells[1].i = 1;
      break;
    }
  }
  cx.listing = false;
}
}  // namespace

void cgx_call_metafile(CgxContext& cx, int op, int count, CgxCell* cells, int& status) {
  switch (op) {
    case 1: open_metafile(cx, count, cells, status); break;
    case 3: interpret_pictures(cx, count, cells, status); break;
    case 5: list_pictures(cx, count, cells, status); break;
    default: break;
  }
}
