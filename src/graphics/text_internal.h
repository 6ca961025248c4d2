// What the kernel's text routines share: the check of a stroke font in the
// stroke-character store, the reading of a character definition's stroke
// words, and the conversion of a text into character codes.
#pragma once
#include <cstdint>

// The record index of a stroke font, after checking the store's directory
// terminator (code 30), the font number (21), that the font is defined (22)
// and its record's font word (23); 0 after raising the error of `routine`.
int checked_stroke_font(int font, int routine);

// Reads the stroke words of the definition at chrsto[index]: each step
// gives a command (a negative word: coordinate type and command) or a
// point decoded by the current coordinate type.
class StrokeReader {
 public:
  enum Kind { Command, Point, BrokenPair, End };
  explicit StrokeReader(int index);
  // The next item; End after the terminator (or the end of the block).
  Kind next();
  int command() const { return command_; }
  int x() const { return x_; }
  int y() const { return y_; }
  // The definition starts with a command word.
  bool starts_with_command() const;

 private:
  int at_, end_;
  int type_ = 1, command_ = 0, x_ = 0, y_ = 0;
  int pending_ = -1;  // low byte of a type-1 word still to give a point
};

// The codes of the first n characters of text (at most room of them); the
// number of codes made.
int text_to_codes(int n, const char* text, int length, int* codes, int room);

// A text or marker mask setter: recorded and stored unless mode, margin and
// colour are all unchanged.
void set_mask(int op, const int& mode, const float& margin, const int32_t* clr, int& mode_field,
              float& margin_field, int32_t* colour_field);

// The text quality in force: the current quality once `TXQUAL` has set it;
// before that, what the open device gives for a requested quality 3 (the
// one quality that honours size, angle, slant, font and spacing).
int text_quality_in_force();
