// Font text state: one process-wide record, zero until the engine starts.
#include "fonts/text_state.h"

namespace {
FontTextState font_text_state{};
}

void text_state_get(FontTextState& out) { out = font_text_state; }

void text_state_put(const FontTextState& in) { font_text_state = in; }

void text_state_set_defaults() {
  font_text_state = FontTextState{1, 12.0f, 12.0f, 0.0f, 0.0f, 0, 0, 1, 1.0f, 0.2f};
}
