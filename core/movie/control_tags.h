// The control tags that edit a timeline's clip, called by the tag dispatcher with the
// reader positioned at the tag body (tagEnd marks its end). Each returns the dispatcher's
// status for the tag (0, or negative on a fatal error).
#pragma once

#include <cstdint>

#include "core/base/geometry.h"

namespace vexel {

class Timeline;
class TagReader;

// Place 1 (code 4) and place 2 (code 26).
int placeObjectTag(Timeline& timeline, TagReader& reader, int code);
// Remove 1 (code 5) and remove 2 (code 28).
int removeObjectTag(Timeline& timeline, TagReader& reader, int code);
// Frame actions (code 12): the action bytes of the tag body, for the timeline.
void queueFrameActions(Timeline& timeline, const uint8_t* actions, int32_t length);
// Init actions (code 59), once the dispatcher has decided the sprite's actions are due.
void queueInitActions(Timeline& timeline, const uint8_t* actions, int32_t length);
// Background colour (code 9), with the priority of the tag.
void setBackgroundFromTag(Timeline& timeline, Rgba colour);
// Start sound (15), stream sound header (18, 45) and block (19).
void startSoundTag(Timeline& timeline, TagReader& reader);
void streamSoundHeaderTag(Timeline& timeline, TagReader& reader, int code);
void streamSoundBlockTag(Timeline& timeline, TagReader& reader);
// Tab index (code 66): the first child of the timeline's clip at that depth gets it.
void setTabIndexTag(Timeline& timeline, int32_t depth, int32_t tabIndex);

}  // namespace vexel
