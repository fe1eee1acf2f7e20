/*
 * Maps a style byte followed by the exact name bytes to a font id, so lookups are case-sensitive
 * and a missing name leaves the style alone as the key.
 */
#include "core/text/font_registry.h"

namespace vexel {

namespace {

std::string makeKey(uint8_t style, const char* name, int32_t nameLength) {
    std::string key(1, char(style));
    if (name != nullptr && nameLength > 0) key.append(name, size_t(nameLength));
    return key;
}

}  // namespace

// The font flags already use the key's bit positions, so masking is enough: 0x81 gives 0x21.
uint8_t fontKeyStyle(const Font& font) { return uint8_t((font.flags & kKeyStyleMask) + kKeyBase); }

// Info flags use other bits, so each is translated.
uint8_t infoKeyStyle(const FontInfoRecord& info) {
    uint8_t style = kKeyBase;
    if (info.flags & kInfoBold) style |= kKeyBold;
    if (info.flags & kInfoItalic) style |= kKeyItalic;
    if (info.flags & kInfoShiftJis) style |= kKeyShiftJis;
    return style;
}

void FontRegistry::add(uint8_t style, const ByteSpan& name, uint16_t fontId) {
    const char* text = reinterpret_cast<const char*>(name.data);
    entries.try_emplace(makeKey(style, text, name.length), fontId);
}

int32_t FontRegistry::find(uint8_t style, const char* name, int32_t nameLength) const {
    auto found = entries.find(makeKey(style, name, nameLength));
    return found == entries.end() ? -1 : found->second;
}

}  // namespace vexel
