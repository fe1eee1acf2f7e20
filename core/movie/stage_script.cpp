/*
 * Lets scripts read and change the stage's scale mode and alignment, read its size and switch its
 * menu flag. StageNatives::call picks the accessor by number, converts the script argument and
 * hands it to a plain function that works on the StageView. The setters compare with the current
 * state first; a real change of mode or alignment causes a relayout, and a change of the menu flag
 * is passed to the host.
 */
#include "core/movie/stage_script.h"

#include "core/movie/stage_view.h"
#include "core/script/action_interpreter.h"
#include "core/script/conversions.h"

namespace vexel {

namespace {

// Indexed by scale mode number for both reading and setting, so the order must match the mode
// constants.
constexpr const char* kModeNames[] = {"showAll", "noBorder", "exactFit", "noScale"};

bool sameIgnoringAsciiCase(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z') x = char(x + 0x20);
        if (y >= 'A' && y <= 'Z') y = char(y + 0x20);
        if (x != y) return false;
    }
    // Equal only if both texts end together; otherwise "show" would match "showAll".
    return *a == *b;
}

uint32_t alignBit(char c) {
    // Upper-cased by subtracting 0x20 from anything at 0x61 or above.
    if (static_cast<unsigned char>(c) >= 0x61) c = char(c - 0x20);
    switch (c) {
        case 'L': return kAlignLeft;
        case 'T': return kAlignTop;
        case 'R': return kAlignRight;
        case 'B': return kAlignBottom;
        default: return 0;
    }
}

}  // namespace

const char* stageScaleMode(const StageView* view) {
    const uint32_t mode = view != nullptr ? view->scaleMode() : 0;
    return kModeNames[mode <= kScaleNoScale ? mode : 0];
}

void setStageScaleMode(StageView* view, const char* text) {
    if (view == nullptr || text == nullptr) return;
    // Unknown text is not ignored: it keeps this starting value and so selects showAll.
    uint32_t mode = kScaleShowAll;
    for (uint32_t m = 0; m <= kScaleNoScale; m++)
        if (sameIgnoringAsciiCase(text, kModeNames[m])) mode = m;
    if (mode == view->scaleMode()) return;
    view->setScaleMode(mode);
    view->relayout(kRepaintRequest);
}

// The letters come in a fixed order, whatever order was set: "rt" reads back as "TR".
std::string stageAlign(const StageView* view) {
    std::string letters;
    if (view == nullptr) return letters;
    if (view->viewFlags & kAlignLeft) letters += 'L';
    if (view->viewFlags & kAlignTop) letters += 'T';
    if (view->viewFlags & kAlignRight) letters += 'R';
    if (view->viewFlags & kAlignBottom) letters += 'B';
    return letters;
}

void setStageAlign(StageView* view, const char* text) {
    if (view == nullptr || text == nullptr) return;
    uint32_t bits = 0;
    // Letters may come in any order or repeat, and unknown ones add no bit, so text without a
    // known letter clears the alignment.
    for (const char* c = text; *c != '\0'; ++c) bits |= alignBit(*c);
    if (bits == (view->viewFlags & kAlignMask)) return;
    // The scale mode bits share this word and must survive a change of alignment.
    view->viewFlags = (view->viewFlags & kScaleModeMask) | bits;
    view->relayout(kRepaintRequest);
}

int32_t stageWidth(const StageView* view) { return view != nullptr ? view->stageWidth : 0; }

int32_t stageHeight(const StageView* view) { return view != nullptr ? view->stageHeight : 0; }

bool stageShowMenu(const StageView* view) { return view != nullptr && view->showMenu; }

void setStageShowMenu(StageView* view, bool hasArgument, bool value) {
    if (view == nullptr || !hasArgument || value == view->showMenu) return;
    view->showMenu = value;
    HostServices* host = view->host();
    if (host != nullptr) host->hostCommand("showmenu", value ? "true" : "false");
}

// Numbered from 1 in get and set pairs. The width and height setters have no case in the switch,
// but they must stay here to keep the later numbers in place.
enum StageAccessor { kGetScaleMode = 1, kSetScaleMode, kGetAlign, kSetAlign, kGetWidth, kSetWidth,
                     kGetHeight, kSetHeight, kGetShowMenu, kSetShowMenu };

void StageNatives::call(NativeCall& call) {
    ActionInterpreter& e = call.engine;
    bool hasArgument = call.argc > 0;
    switch (call.index) {
        case kGetScaleMode: call.result = e.makeString(std::string(stageScaleMode(view_))); break;
        case kSetScaleMode:
            if (hasArgument) setStageScaleMode(view_, toString(e, call.arg(0)).c_str());
            break;
        case kGetAlign: call.result = e.makeString(stageAlign(view_)); break;
        case kSetAlign:
            if (hasArgument) setStageAlign(view_, toString(e, call.arg(0)).c_str());
            break;
        case kGetWidth: call.result = ScriptValue::number(stageWidth(view_)); break;
        case kGetHeight: call.result = ScriptValue::number(stageHeight(view_)); break;
        case kGetShowMenu: call.result = ScriptValue::boolean(stageShowMenu(view_)); break;
        // The argument is converted only when there is one; the setter then ignores the false
        // passed in its place.
        case kSetShowMenu: setStageShowMenu(view_, hasArgument, hasArgument && toBoolean(e, call.arg(0))); break;
        default: break;  // width and height cannot be set
    }
}

}  // namespace vexel
