// Internals of the display list: reading clip-action records with bounds checks.
#pragma once

#include <cstdint>

#include "core/movie/timeline.h"

namespace vexel {

// The records of a place-2 clip-action block; an empty block when the header is short.
ClipActionBlock parseClipActions(const uint8_t* data, int32_t length, int version);

// One event record: its flags, optional key code and action bytes.
struct ClipActionRecord {
    uint32_t events = 0;
    uint8_t keyCode = 0;
    const uint8_t* actions = nullptr;
    int32_t length = 0;
};

// Walks the records of a block; stops at the end marker, a length with its top bit set or a
// record that runs past the block.
class ClipActionCursor {
public:
    explicit ClipActionCursor(const ClipActionBlock& block) : block(block) {}
    bool next(ClipActionRecord& out);

private:
    uint32_t readLE(int bytes);
    const ClipActionBlock& block;
    int32_t pos = 0;
};

bool clipActionsContain(const ClipActionBlock& block, uint32_t event);

}  // namespace vexel
