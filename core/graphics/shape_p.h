// The decoder state shared by the style reader and the record loop.
#pragma once

#include <cstdint>
#include <vector>

#include "core/graphics/edge_builder.h"
#include "core/graphics/shape.h"
#include "core/graphics/stroker.h"

namespace vexel {

// One style array: slot 0 is empty; room for max(count, 255) slots plus slot 0.
class StyleTable {
public:
    void prepare(int32_t count);
    int32_t count() const { return used; }
    void setCount(int32_t n) { used = n; }
    RenderFill*& fill(int32_t i) { return fills[i]; }
    int32_t& width(int32_t i) { return widths[i]; }
    RenderFill* at(int32_t i) const { return i > 0 && i <= used ? fills[i] : nullptr; }

private:
    RenderFill* smallFills[256] = {};
    int32_t smallWidths[256] = {};
    std::vector<RenderFill*> bigFills;
    std::vector<int32_t> bigWidths;
    RenderFill** fills = smallFills;
    int32_t* widths = smallWidths;
    int32_t used = 0;
};

struct ShapeDecoder {
    RasterContext* context = nullptr;
    RenderPools* pools = nullptr;
    const ShapeDefinition* shape = nullptr;
    const ShapeOptions* options = nullptr;
    TagReader reader;
    Matrix matrix;
    ColorTransform colorTransform;
    ShapeMode mode = kShapeNormal;
    EdgeList* out = nullptr;
    uint32_t styleBase = 0;
    int fillBits = 0;
    int lineBits = 0;
    StyleTable fills;
    StyleTable lines;
    RenderFill* mask = nullptr;
    bool failed = false;

    bool makesFills() const { return mode == kShapeNormal || mode == kShapeFillsOnly; }
    bool keepsLines() const { return mode == kShapeNormal; }
    RenderFill* newFill();
};

// Reads a fill style array, a line style array and the two index bit counts.
void readStyles(ShapeDecoder& d);

}  // namespace vexel
