// Display-list tags: place 1, place 2 with every optional field (clip actions as raw event
// records), remove 1 and 2, frame labels, frame actions and the background colour.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/moviewriter/movie_writer.h"

namespace vexel::writer {

// One clip-action event record: its flags, key code (for key-press records) and actions.
struct ClipActionRecord {
    uint32_t events = 0;
    uint8_t keyCode = 0;
    std::vector<uint8_t> actions;
};

struct Place2 {
    uint16_t depth = 1;
    bool move = false;
    int characterId = -1;  // -1: no character field
    const Matrix* matrix = nullptr;
    const ColorTransform* colorTransform = nullptr;
    int ratio = -1;
    const char* name = nullptr;
    int clipDepth = -1;
    const std::vector<ClipActionRecord>* clipActions = nullptr;
    int version = 7;  // decides the width of the clip-action flags
};

void placeObject1(MovieWriter& out, uint16_t characterId, uint16_t depth, const Matrix& matrix = {},
                  const ColorTransform* colorTransform = nullptr);
void placeObject2(MovieWriter& out, const Place2& place);
void removeObject1(MovieWriter& out, uint16_t characterId, uint16_t depth);
void removeObject2(MovieWriter& out, uint16_t depth);
void frameLabel(MovieWriter& out, const std::string& label);
void frameActions(MovieWriter& out, const std::vector<uint8_t>& actions);
void backgroundColour(MovieWriter& out, Rgba colour);

// The body of the clip actions alone (reserved word, union of flags, records, end marker).
ByteWriter clipActionsBody(const std::vector<ClipActionRecord>& records, int version);

}  // namespace vexel::writer
