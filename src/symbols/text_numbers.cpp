// Numbers as text by the decimals setting of the text-symbol record, and
// the setting itself.
#include <string>

#include "maplib/library/item_channels.h"
#include "symbols/text_symbols.h"
#include "vkbase/chars.h"
#include "vkbase/field_forms.h"
#include "vkbase/text.h"

void CTXPRE(const int& decimals) { ctxcmn().decimals = decimals; }

void CTXNUM(const double& value, char* text, int length) { number_text(value, ctxcmn().decimals, text, length); }
