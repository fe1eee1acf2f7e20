// Internals of the display walk: the cached outline of one instance and the state handed
// down the tree while walking.
#pragma once

#include <cstdint>

#include "core/base/geometry.h"
#include "core/graphics/render_edge.h"

namespace vexel {

struct Character;
struct DisplayObject;

// How an instance is decoded: as drawn, as a clip layer's mask, or as the content of a
// sprite that serves as a mask (its edges re-tagged with that sprite's mask fill).
enum InstanceMode : uint8_t { kDrawNormal = 0, kDrawClipLayer = 1, kDrawMaskContent = 2 };

// The edges and fills of one instance, kept until its matrix, colour transform, character,
// ratio or mode change. A sprite used as a mask keeps only its mask fill here.
struct InstanceRender {
    InstanceRender* prev;
    InstanceRender* next;
    DisplayObject* owner;
    EdgeList list;
    // What the list was decoded for; any difference means it is stale.
    Matrix matrix;
    ColorTransform colorTransform;
    const Character* character;
    const RenderFill* maskTarget;
    uint16_t ratio;
    uint8_t mode;
    uint8_t factor;
    bool built;
    // The instance's own mask fill when it is a clip layer (in `list.fills`).
    RenderFill* mask;
    // Device sub-pixel bounds of the edges (empty for none).
    Rect bounds;
    // What drawing the edges costs the rasterizer (sub-pixel edge rows).
    int64_t work;
};

// What a child inherits from its parent during the walk.
struct DrawState {
    Matrix matrix;
    ColorTransform colorTransform;
    // The mask fill of the innermost clip layer covering the instance, or null.
    const RenderFill* clip = nullptr;
    // Below a sprite that is a clip layer: the mask fill its content is re-tagged with.
    RenderFill* maskContent = nullptr;
};

}  // namespace vexel
