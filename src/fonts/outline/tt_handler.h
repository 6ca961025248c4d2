// TrueType fonts: the format handler of the outline engine (format
// 0x2000). The tables the scaler reads are copied into one block; glyph
// outlines are read from the file one glyph at a time.
#pragma once
#include <cstdint>

#include "fonts/outline/engine_mem.h"
#include "fonts/outline/glyph_metrics.h"

const FormatHandler& tt_handler();

uint16_t tt_open(const char* name, FontRecord& record);
void tt_close(FontRecord& record);
uint16_t tt_set_transform(FontRecord& record, int32_t a, int32_t b, int32_t c, int32_t d);
uint16_t tt_map_char(FontRecord& record, int code);
uint16_t tt_build_char(FontRecord& record, GlyphMetrics& metrics);
uint16_t tt_emit_outline(FontRecord& record, int32_t x, int32_t y);
int32_t tt_width(FontRecord& record);

// The table copy of an open TrueType record: its bytes (directory first)
// and size; for checks.
const uint8_t* tt_table_copy(FontRecord& record, int32_t& size);
