/*
 * Turns numeric tag codes and character kinds into fixed texts. Tag codes are searched for in a
 * table of pairs, while kinds index an array directly, with a switch for the few high values. Both
 * lookups return string literals, so the caller frees nothing, and both answer "unknown" for a
 * number they do not have.
 */
#include "core/movie/tag_names.h"

namespace vexel {

namespace {

struct TagNameEntry {
    int code;
    const char* name;
};

constexpr TagNameEntry kTagNames[] = {
    {0, "End"},
    {1, "ShowFrame"},
    {2, "DefineShape"},
    {3, "FreeCharacter"},
    {4, "PlaceObject"},
    {5, "RemoveObject"},
    {6, "DefineBits"},
    {7, "DefineButton"},
    {8, "JpegTables"},
    {9, "SetBackgroundColor"},
    {10, "DefineFont"},
    {11, "DefineText"},
    {12, "DoAction"},
    {13, "DefineFontInfo"},
    {14, "DefineSound"},
    {15, "StartSound"},
    {17, "DefineButtonSound"},
    {18, "SoundStreamHead"},
    {19, "SoundStreamBlock"},
    {20, "DefineBitsLossless"},
    {21, "DefineBitsJpeg2"},
    {22, "DefineShape2"},
    {23, "DefineButtonColor"},
    {26, "PlaceObject2"},
    {28, "RemoveObject2"},
    {32, "DefineShape3"},
    {33, "DefineText2"},
    {34, "DefineButton2"},
    {35, "DefineBitsJpeg3"},
    {36, "DefineBitsLossless2"},
    {37, "DefineEditText"},
    {39, "DefineSprite"},
    {43, "FrameLabel"},
    {45, "SoundStreamHead2"},
    {46, "DefineMorphShape"},
    {48, "DefineFont2"},
    {56, "ExportAssets"},
    {57, "ImportAssets"},
    {59, "DoInitAction"},
    {60, "DefineVideoStream"},
    {61, "VideoFrame"},
    {62, "DefineFontInfo2"},
    {65, "ScriptLimits"},
    {66, "SetTabIndex"},
};

// The position is the kind number, so "kind8" must stay to keep "edittext" at 9 and "video" at 10.
constexpr const char* kKindNames[] = {"shape", "bitmap",     "button", "font",      "text",
                                      "sound", "sprite",     "morph",  "kind8",     "edittext",
                                      "video"};

}  // namespace

const char* tagName(int code) {
    // The codes have gaps, 16 for example, so they are compared one by one and cannot serve as an
    // index.
    for (const TagNameEntry& e : kTagNames)
        if (e.code == code) return e.name;
    return "unknown";
}

const char* characterKindName(int kind) {
    // Kinds 0 to 10 come from the array; 11 passes this test by and ends as "unknown", while 97
    // gives "cliproot".
    if (kind >= 0 && kind < static_cast<int>(sizeof kKindNames / sizeof kKindNames[0]))
        return kKindNames[kind];
    switch (kind) {
    case 96: return "import";
    case 97: return "cliproot";
    case 98: return "levelroot";
    default: return "unknown";
    }
}

}  // namespace vexel
