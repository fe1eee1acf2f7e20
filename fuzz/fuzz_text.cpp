// Reads an arbitrary font tag (either version, with or without an info record) and an
// arbitrary static text naming it, extracts the text's characters and draws the text and a
// run through the embedded text renderer into a small buffer. The first byte picks the forms; two length bytes split the
// rest into the font body, the info body and the text body.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/graphics/pixel_buffer.h"
#include "core/graphics/raster_context.h"
#include "core/text/font.h"
#include "core/text/static_text.h"
#include "core/text/text_extract.h"
#include "core/text/text_renderer.h"

namespace {

class OneFont final : public vexel::FontSource {
public:
    explicit OneFont(const vexel::Font& font) : font(font) {}
    const vexel::Font* fontById(uint16_t id) const override { return id == font.id ? &font : nullptr; }
    const vexel::Font& font;
};

// The next `count` bytes (fewer at the end) as an exact-size copy, so reads past it are caught.
std::vector<uint8_t> take(const uint8_t*& p, size_t& n, size_t count) {
    count = count < n ? count : n;
    std::vector<uint8_t> part(p, p + count);
    p += count;
    n -= count;
    return part;
}

void drawAll(const vexel::Font& font, const std::vector<uint8_t>& textBody, uint8_t control) {
    vexel::PixelBuffer buffer;
    if (!buffer.allocate(64, 32, vexel::kFormatBgra32)) return;
    vexel::RasterContext context;
    context.setAntialias(4);
    context.setBuffer(&buffer);
    vexel::Matrix toDevice;
    toDevice.setScale(13107, 13107);
    vexel::EdgeList list;
    OneFont fonts(font);
    const vexel::StaticText text{textBody.data(), int32_t(textBody.size()),
                                 uint8_t(control & 0x04 ? vexel::kTextTagRgba : vexel::kTextTagRgb)};
    vexel::buildStaticTextEdges(context, text, fonts, toDevice, vexel::ColorTransform(), list);
    std::u16string characters;
    vexel::extractText(text, fonts, control & 0x40 ? 5 : 7, 0, 1 << 20, u"\r", characters);

    vexel::EmbeddedTextRenderer renderer(font);
    renderer.prepare(control & 0x08 ? 7 : 6);
    vexel::TextStyleRequest style;
    style.height = control & 0x10 ? -100000 : 300;
    style.underline = (control & 0x20) != 0;
    renderer.selectStyle(style);
    char16_t run[16];
    for (int i = 0; i < 16; ++i) run[i] = char16_t(i < int(textBody.size()) ? textBody[size_t(i)] : 'A' + i);
    vexel::TextDrawTarget target;
    target.context = &context;
    target.toDevice = toDevice;
    target.out = &list;
    renderer.drawRun(target, run, 16, {40, 400}, vexel::makeRgba(1, 2, 3, 128));
    renderer.metrics();
    if (context.beginFrame({0, 0, buffer.width, buffer.height})) {
        context.addObjectEdges(list.edges, list.fills, nullptr);
        context.scan();
    }
    vexel::freeEdgeList(context.pools(), list);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    const uint8_t* p = data;
    size_t n = size;
    const uint8_t control = *p++;
    const size_t fontLength = size_t(p[0]) | size_t(p[1]) << 8;
    const size_t infoLength = p[2];
    p += 3;
    n -= 4;
    const std::vector<uint8_t> fontBody = take(p, n, fontLength);
    const std::vector<uint8_t> infoBody = take(p, n, infoLength);
    const std::vector<uint8_t> textBody = take(p, n, n);

    const int fontTag = control & 0x01 ? vexel::kFontTagV2 : vexel::kFontTagV1;
    vexel::Font font;
    vexel::readFont(1, fontTag, fontBody.data(), int32_t(fontBody.size()), control & 0x40 ? 5 : 7, font);
    vexel::FontInfoRecord info;
    const int infoTag = control & 0x80 ? vexel::kFontInfoTagV2 : vexel::kFontInfoTagV1;
    if ((control & 0x02) && vexel::readFontInfo(infoTag, infoBody.data(), int32_t(infoBody.size()), info))
        vexel::attachFontInfo(font, info);
    const vexel::CodeTable codes = vexel::codeTable(font);
    for (int32_t i = 0; i < font.glyphCount && i < 64; ++i) {
        vexel::glyphForCode(codes, uint32_t(vexel::glyphCode(codes, i)));
        vexel::glyphBounds(font, i);
    }
    vexel::kerningAdjustment(font, 'A', 'V');
    drawAll(font, textBody, control);
    return 0;
}
