/*
 * Builds the bodies of definition and control tags field by field in a ByteWriter and hands them
 * to the MovieWriter with their tag code. Fields have no names or markers in the body, so the
 * order of the writes is the format. Definitions that are just an id and ready-made bytes share
 * one helper, which also picks the header form for bitmaps.
 */
#include "tools/moviewriter/definitions.h"

namespace vexel::writer {

namespace {

// The count comes first and takes two bytes, so a list can hold at most 65535 assets.
void assetList(ByteWriter& body, const std::vector<AssetName>& assets) {
    body.u16(static_cast<uint32_t>(assets.size()));
    for (const AssetName& asset : assets) {
        body.u16(asset.id);
        body.string(asset.name);
    }
}

// A new bitmap tag code has to be added here, or idAndBody will not ask for the long header.
bool isBitmapCode(int code) {
    return code == 6 || code == 20 || code == 21 || code == 35 || code == 36;
}

void idAndBody(MovieWriter& out, int code, uint16_t id, const std::vector<uint8_t>& bytes) {
    ByteWriter body;
    body.u16(id);
    body.bytes(bytes);
    out.tag(code, body, isBitmapCode(code));
}

} // namespace

void defineSprite(MovieWriter& out, uint16_t id, const TagStream& sprite, int frameCount) {
    ByteWriter body;
    body.u16(id);
    // Any count from 0 up overrides, so 0 is written as 0; only a negative value falls back to the
    // frames the stream has counted.
    body.u16(static_cast<uint32_t>(frameCount >= 0 ? frameCount : sprite.framesWritten()));
    body.bytes(sprite.tags());
    // The end tag, code 0 with length 0, goes into the body copy, so the caller's stream stays
    // unchanged and can be used again.
    if (!sprite.ended()) tagHeader(body, 0, 0);
    out.tag(39, body);
}

void freeCharacter(MovieWriter& out, uint16_t id) {
    idAndBody(out, 3, id, {});
}

void exportAssets(MovieWriter& out, const std::vector<AssetName>& assets) {
    ByteWriter body;
    assetList(body, assets);
    out.tag(56, body);
}

// Same list as in exportAssets, but preceded by the URL the assets come from.
void importAssets(MovieWriter& out, const std::string& url, const std::vector<AssetName>& assets) {
    ByteWriter body;
    body.string(url);
    assetList(body, assets);
    out.tag(57, body);
}

void scriptLimits(MovieWriter& out, uint16_t maxRecursion, uint16_t timeoutSeconds) {
    ByteWriter body;
    body.u16(maxRecursion);
    body.u16(timeoutSeconds);
    out.tag(65, body);
}

void jpegTables(MovieWriter& out, const std::vector<uint8_t>& tables) {
    out.tag(8, tables);
}

void defineSound(MovieWriter& out, uint16_t id, uint8_t format, uint32_t sampleCount,
                 const std::vector<uint8_t>& data, std::optional<uint16_t> mp3Seek) {
    ByteWriter body;
    body.u16(id);
    body.u8(format);
    body.u32(sampleCount);
    // Tested for presence, not for value: a given seek count of 0 is still written. It must sit
    // between the sample count and the data.
    if (mp3Seek) body.u16(*mp3Seek);
    body.bytes(data);
    out.tag(14, body);
}

void defineVideoStream(MovieWriter& out, const VideoStreamDefinition& stream) {
    ByteWriter body;
    body.u16(stream.id);
    body.u16(stream.frameCount);
    body.u16(stream.width);
    body.u16(stream.height);
    body.u8(stream.flags);
    body.u8(stream.codec);
    out.tag(60, body);
}

void videoFrame(MovieWriter& out, uint16_t streamId, uint16_t frameNumber,
                const std::vector<uint8_t>& data) {
    ByteWriter body;
    body.u16(streamId);
    body.u16(frameNumber);
    body.bytes(data);
    out.tag(61, body);
}

// The body is copied as given, without any check that it is a well-formed record; the same holds
// for the colours and initialisation actions below.
void buttonSounds(MovieWriter& out, uint16_t buttonId, const std::vector<uint8_t>& body) {
    idAndBody(out, 17, buttonId, body);
}

void buttonColors(MovieWriter& out, uint16_t buttonId, const std::vector<uint8_t>& body) {
    idAndBody(out, 23, buttonId, body);
}

void initActions(MovieWriter& out, uint16_t spriteId, const std::vector<uint8_t>& actions) {
    idAndBody(out, 59, spriteId, actions);
}

void tabIndex(MovieWriter& out, uint16_t depth, uint16_t index) {
    ByteWriter body;
    body.u16(depth);
    body.u16(index);
    out.tag(66, body);
}

// Gives other sources, such as the bitmap functions, access to the file-local idAndBody.
void defineRaw(MovieWriter& out, int code, uint16_t id, const std::vector<uint8_t>& body) {
    idAndBody(out, code, id, body);
}

} // namespace vexel::writer
