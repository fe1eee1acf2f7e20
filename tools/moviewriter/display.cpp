/*
 * Writes display-list and frame tags, each assembled in a ByteWriter and handed to the MovieWriter
 * under its tag code. The second place tag is the involved one: a flags byte announces which
 * optional fields follow, and its clip actions are built separately by clipActionsBody. The movie
 * version matters only there, for the width of the event flags.
 */
#include "tools/moviewriter/display.h"

namespace vexel::writer {

namespace {

// Versions up to 5 store event flags in 16 bits, later ones in 32. The union, the records and the
// end marker must all use the same width.
void flagsField(ByteWriter& w, uint32_t flags, int version) {
    if (version <= 5) w.u16(flags);
    else w.u32(flags);
}

}  // namespace

void placeObject1(MovieWriter& out, uint16_t characterId, uint16_t depth, const Matrix& matrix,
                  const ColorTransform* colorTransform) {
    ByteWriter w;
    w.u16(characterId);
    w.u16(depth);
    w.matrix(matrix);
    // No flag announces this field; a reader can tell it is there only from the bytes left in the
    // tag.
    if (colorTransform != nullptr) w.colorTransform(*colorTransform, false);
    out.tag(4, w);
}

ByteWriter clipActionsBody(const std::vector<ClipActionRecord>& records, int version) {
    ByteWriter w;
    // The union of the records' events: 0x1 and 0x20000 give 0x20001.
    uint32_t all = 0;
    for (const ClipActionRecord& r : records) all |= r.events;
    w.u16(0);
    flagsField(w, all, version);
    for (const ClipActionRecord& r : records) {
        flagsField(w, r.events, version);
        const bool keyed = (r.events & 0x20000) != 0;
        // The length covers the key code byte too, so 10 action bytes in a keyed record are stored
        // as 11.
        w.u32(uint32_t(r.actions.size() + (keyed ? 1 : 0)));
        if (keyed) w.u8(r.keyCode);
        w.bytes(r.actions);
    }
    // Zero flags end the list, so a record with events of 0 would look like the end marker.
    flagsField(w, 0, version);
    return w;
}

void placeObject2(MovieWriter& out, const Place2& p) {
    // Each flag test must match the condition on its field below, and the fields must keep their
    // order. A character and a matrix alone give 0x02 + 0x04 = 0x06. Absence is a negative number
    // or a null pointer, so a ratio of 0 or an empty name is still written.
    uint8_t flags = p.move ? 0x01 : 0;
    if (p.characterId >= 0) flags |= 0x02;
    if (p.matrix != nullptr) flags |= 0x04;
    if (p.colorTransform != nullptr) flags |= 0x08;
    if (p.ratio >= 0) flags |= 0x10;
    if (p.name != nullptr) flags |= 0x20;
    if (p.clipDepth >= 0) flags |= 0x40;
    if (p.clipActions != nullptr) flags |= 0x80;
    ByteWriter w;
    w.u8(flags);
    w.u16(p.depth);
    if (p.characterId >= 0) w.u16(uint32_t(p.characterId));
    if (p.matrix != nullptr) w.matrix(*p.matrix);
    if (p.colorTransform != nullptr) w.colorTransform(*p.colorTransform, true);
    if (p.ratio >= 0) w.u16(uint32_t(p.ratio));
    if (p.name != nullptr) w.string(p.name);
    if (p.clipDepth >= 0) w.u16(uint32_t(p.clipDepth));
    if (p.clipActions != nullptr) w.bytes(clipActionsBody(*p.clipActions, p.version).data());
    out.tag(26, w);
}

void removeObject1(MovieWriter& out, uint16_t characterId, uint16_t depth) {
    ByteWriter w;
    w.u16(characterId);
    w.u16(depth);
    out.tag(5, w);
}

void removeObject2(MovieWriter& out, uint16_t depth) {
    ByteWriter w;
    w.u16(depth);
    out.tag(28, w);
}

void frameLabel(MovieWriter& out, const std::string& label) {
    ByteWriter w;
    w.string(label);
    out.tag(43, w);
}

void frameActions(MovieWriter& out, const std::vector<uint8_t>& actions) { out.tag(12, actions); }

void backgroundColour(MovieWriter& out, Rgba colour) {
    ByteWriter w;
    w.rgb(colour);
    out.tag(9, w);
}

}  // namespace vexel::writer
