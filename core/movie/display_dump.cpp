/*
 * Renders the display tree as text for inspection, without changing it. dumpDisplayList walks the
 * tree below the list's root, which gets no line itself, and describeObject formats each instance.
 */
#include "core/movie/display_dump.h"

#include <cstdio>

#include "core/movie/timeline.h"

namespace vexel {

std::string describeObject(const DisplayObject& o) {
    const Matrix& m = o.matrix;
    const ColorTransform& c = o.colorTransform;
    // Ordinary children share their parent's timeline pointer, so a frame is reported only for the
    // instance that is its timeline's root; others show -1.
    const int frame = o.timeline != nullptr && o.timeline->rootInstance == &o ? o.timeline->currentFrame : -1;
    char line[512];
    // snprintf cuts a line that would exceed 511 characters, for example through a very long name.
    std::snprintf(line, sizeof line,
                  "depth=%d id=%u kind=%u uid=%u name=%s ratio=%u clipDepth=%u "
                  "matrix=[%d %d %d %d %d %d] cxform=[%d %d %d %d %d %d %d %d] frame=%d",
                  o.depth, o.character != nullptr ? unsigned(o.character->id) : 0u, unsigned(o.kind),
                  unsigned(o.uid), o.nameAtom != nullptr ? o.nameAtom : "-", unsigned(o.ratio),
                  unsigned(o.clipDepth), m.a, m.b, m.c, m.d, m.tx, m.ty, c.rMult, c.gMult, c.bMult,
                  c.aMult, c.rAdd, c.gAdd, c.bAdd, c.aAdd, frame);
    return line;
}

std::string dumpDisplayList(const DisplayList& list) {
    std::string out;
    visitDisplayTree(list.root, [&out](const DisplayObject& o, int level) {
        out.append(size_t(level) * 2, ' ');
        out += describeObject(o);
        out += '\n';
    });
    return out;
}

}  // namespace vexel
