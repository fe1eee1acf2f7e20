// The tag dispatcher: executes one tag on a timeline. Definition tags add characters to the
// movie's dictionary (on any timeline); control tags edit the executing timeline's clip and
// go to the handlers of the display list, sound and script work (control_tags.h).
#pragma once

#include <cstdint>

namespace vexel {

class MovieStream;
class Timeline;
class TagReader;

enum TagCode : int {
    kTagEnd = 0,
    kTagShowFrame = 1,
    kTagDefineShape = 2,
    kTagFreeCharacter = 3,
    kTagPlaceObject = 4,
    kTagRemoveObject = 5,
    kTagDefineBits = 6,
    kTagDefineButton = 7,
    kTagJpegTables = 8,
    kTagBackgroundColor = 9,
    kTagDefineFont = 10,
    kTagDefineText = 11,
    kTagDoAction = 12,
    kTagDefineFontInfo = 13,
    kTagDefineSound = 14,
    kTagStartSound = 15,
    kTagDefineButtonSound = 17,
    kTagSoundStreamHead = 18,
    kTagSoundStreamBlock = 19,
    kTagDefineBitsLossless = 20,
    kTagDefineBitsJpeg2 = 21,
    kTagDefineShape2 = 22,
    kTagDefineButtonColor = 23,
    kTagPlaceObject2 = 26,
    kTagRemoveObject2 = 28,
    kTagDefineShape3 = 32,
    kTagDefineText2 = 33,
    kTagDefineButton2 = 34,
    kTagDefineBitsJpeg3 = 35,
    kTagDefineBitsLossless2 = 36,
    kTagDefineEditText = 37,
    kTagDefineSprite = 39,
    kTagFrameLabel = 43,
    kTagSoundStreamHead2 = 45,
    kTagDefineMorphShape = 46,
    kTagDefineFont2 = 48,
    kTagExportAssets = 56,
    kTagImportAssets = 57,
    kTagInitActions = 59,
    kTagDefineVideoStream = 60,
    kTagVideoFrame = 61,
    kTagDefineFontInfo2 = 62,
    kTagScriptLimits = 65,
    kTagTabIndex = 66,
};

bool isDefinitionTag(int code);
bool isControlTag(int code);

// Executes the definition tag `code` whose body the reader points at (the reader's limit is
// the tag's end); definitions go into the dictionary of `stream`.
void executeDefinitionTag(MovieStream& stream, TagReader& reader, int code);

// Tries to resolve the stream's pending import; true when nothing is pending any more.
bool resolvePendingImport(MovieStream& stream);

}  // namespace vexel
