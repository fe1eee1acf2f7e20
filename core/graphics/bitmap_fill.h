// Bitmap fills: the device-to-bitmap mapping, the colour-transform tables, and nearest and
// smoothed sampling of clipped and repeating bitmaps.
#pragma once

#include <cstdint>

#include "core/graphics/render_edge.h"

namespace vexel {

struct FillPaint;

// Gives a bitmap fill its mapping, tables and procedures, decoding the bitmap when needed;
// false (the fill keeps its solid preset colour) when the bitmap has no pixels or no paint
// record can be had.
bool prepareBitmapFill(RenderFill& fill, const Matrix& instanceMatrix);

// Builds the four channel maps and the flag byte of a colour transform.
void buildColorTables(const ColorTransform& ct, bool alreadyTransparent, uint8_t* tables);
// A premultiplied packed colour through the tables.
uint32_t applyColorTables(const uint8_t* tables, uint32_t colour);

// The four bilinear weights for fractions fx, fy in eighths (0..8); they sum to 8.
void bilinearWeights(int fx, int fy, uint8_t* weights);

}  // namespace vexel
