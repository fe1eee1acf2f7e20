// One placed instance on the stage: a node of the display tree, with its placement block,
// the timeline that drives it (or owns its parent) and its invalidation state.
#pragma once

#include <cstdint>

#include "core/base/geometry.h"
#include "core/movie/character_dictionary.h"

namespace vexel {

class DisplayList;
class ScriptObject;
class Timeline;
struct InstanceRender;

// Depth zones: timeline depths, script depths above them, parked removed clips below 0.
constexpr int32_t kMaxTimelineDepth = 0x3FFF;
constexpr int32_t kScriptDepthBase = 0x4000;
constexpr int32_t kScriptDepthEnd = 0x104000;
// The ratio that marks an instance created by a running script.
constexpr uint16_t kScriptCreatedRatio = 0xFFFF;

inline bool isTimelineDepth(int32_t depth) { return depth >= 0 && depth <= kMaxTimelineDepth; }
inline bool isClipKind(int kind) {
    return kind == kKindSprite || kind == kKindClipRoot || kind == kKindLevelRoot;
}

struct DisplayObject {
    DisplayList* ownerList = nullptr;
    DisplayObject* parent = nullptr;
    DisplayObject* nextSibling = nullptr;
    DisplayObject* firstChild = nullptr;
    const Character* character = nullptr;
    int32_t depth = 0;
    uint16_t ratio = 0;
    const char* nameAtom = nullptr;
    Timeline* timeline = nullptr;
    Matrix matrix;
    ColorTransform colorTransform;
    Rect drawnBounds;
    uint8_t scriptControlled = 0;
    uint8_t buttonState = 0;
    uint8_t hasDrawnBounds = 0;
    uint8_t dirty = 0;
    uint8_t visible = 1;
    uint8_t constructed = 0;
    uint8_t locked = 0;
    uint16_t clipDepth = 0;
    int32_t tabIndex = -1;

    // Cached from the character at placement: its kind and the version of its movie.
    uint8_t kind = 0;
    uint8_t characterVersion = 0;
    // Some descendant is dirty: the update pass walks only into such subtrees.
    uint8_t dirtyBelow = 0;
    // True when this object owns `timeline` (sprites, loaded roots, version-6 buttons...).
    bool ownsTimeline = false;
    // A sprite replayed by a rebuild that the merge will drop for the old instance at its
    // depth: its first frame (a whole subtree) runs only if the merge keeps it after all.
    bool firstFrameDeferred = false;
    // A unique number per run, for dumps and identity checks.
    uint32_t uid = 0;
    // Storage for a generated "instanceN" name.
    char generatedName[20] = {};
    // The decoded outline the renderer keeps for this instance, or none.
    InstanceRender* renderCache = nullptr;
    // The script object of a clip, made when a script first reaches it; it lives as long as
    // the instance.
    ScriptObject* scriptObject = nullptr;
};

// The placement block: matrix and colour transform, copied as one unit.
inline bool samePlacement(const DisplayObject& a, const DisplayObject& b) {
    return a.matrix == b.matrix && a.colorTransform.equals(b.colorTransform);
}

}  // namespace vexel
