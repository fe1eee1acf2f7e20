// The native accessors of the script object "Stage" as plain engine functions; the native
// registry binds them. A null view stands for "no player": getters answer their empty
// value and setters do nothing. A null text or `hasArgument` false is a call without an
// argument, which setters ignore.
#pragma once

#include <cstdint>
#include <string>

#include "core/script/native_registry.h"

namespace vexel {

class StageView;

const char* stageScaleMode(const StageView* view);
void setStageScaleMode(StageView* view, const char* text);
std::string stageAlign(const StageView* view);
void setStageAlign(StageView* view, const char* text);
int32_t stageWidth(const StageView* view);
int32_t stageHeight(const StageView* view);
bool stageShowMenu(const StageView* view);
void setStageShowMenu(StageView* view, bool hasArgument, bool value);

// Class 666: the accessor pairs of "Stage" (scaleMode 1/2, align 3/4, width 5/6, height 7/8,
// showMenu 9/10) on one player's view.
class StageNatives final : public NativeClassHandler {
public:
    explicit StageNatives(StageView* view) : view_(view) {}
    void call(NativeCall& call) override;

private:
    StageView* view_;
};

}  // namespace vexel
