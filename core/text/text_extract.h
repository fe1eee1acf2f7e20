// The characters of a static text, as a selection or a search reads them: glyph indexes
// mapped back through their fonts' code tables, with a separator where a record starts a
// new line.
#pragma once

#include <cstdint>
#include <string>

#include "core/text/static_text.h"

namespace vexel {

// Characters `first`..`last` of the text (clamped to its glyphs; a `last` below `first`
// gives the one character at `first`), with `separator` (when not null) before every record
// inside the range that starts a new line and after the range when the next record does.
// False, and `out` empty, when a record has no font to read codes from (the first record
// names none, an id is unknown, a version 1 font has no info record) or a glyph has no code.
// `version` is that of the text's movie: before 6 a version 2 info record's codes start at
// its language byte.
bool extractText(const StaticText& text, const FontSource& fonts, int version, int32_t first, int32_t last,
                 const char16_t* separator, std::u16string& out);

}  // namespace vexel
