/*
 * Holds the one metrics record and callback table, both zeroed at start.
 */
#include "fonts/outline/glyph_metrics.h"

namespace {
GlyphMetrics metrics{};
PathCallbacks callbacks{};
}  // namespace

GlyphMetrics& glyph_metrics() { return metrics; }
PathCallbacks& path_callbacks() { return callbacks; }
