// Definition and control tags of the tag stream that carry no display-list content: sprites,
// freeing, export and import lists, script limits, JPEG tables, sounds, video streams and
// frames, button sound and colour records, initialisation actions and tab indices, plus a raw
// writer for definitions whose bodies belong to other subsystems. Frame labels, frame actions
// and the background colour are written by display.h, included here for one-stop use.
#pragma once

#include "tools/moviewriter/display.h"
#include "tools/moviewriter/movie_writer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vexel::writer {

struct AssetName {
    uint16_t id = 0;
    std::string name;
};

struct VideoStreamDefinition {
    uint16_t id = 0;
    uint16_t frameCount = 0;
    uint16_t width = 0; // pixels
    uint16_t height = 0;
    uint8_t flags = 0;
    uint8_t codec = 0;
};

// Sprite (39): the sprite's frames and tags become its body; an end tag is added when the
// stream has none. `frameCount` >= 0 overrides the number of frame tags written.
void defineSprite(MovieWriter& out, uint16_t id, const TagStream& sprite, int frameCount = -1);

// Free character (3), export (56), import (57), script limits (65), JPEG tables (8).
void freeCharacter(MovieWriter& out, uint16_t id);
void exportAssets(MovieWriter& out, const std::vector<AssetName>& assets);
void importAssets(MovieWriter& out, const std::string& url, const std::vector<AssetName>& assets);
void scriptLimits(MovieWriter& out, uint16_t maxRecursion, uint16_t timeoutSeconds);
void jpegTables(MovieWriter& out, const std::vector<uint8_t>& tables);

// Sound (14): the seek-sample count is written only when given (MP3 sounds carry one).
void defineSound(MovieWriter& out, uint16_t id, uint8_t format, uint32_t sampleCount,
                 const std::vector<uint8_t>& data, std::optional<uint16_t> mp3Seek = {});

// Video stream (60) and video frame (61).
void defineVideoStream(MovieWriter& out, const VideoStreamDefinition& stream);
void videoFrame(MovieWriter& out, uint16_t streamId, uint16_t frameNumber,
                const std::vector<uint8_t>& data);

// Button sounds (17) and button colours (23): the button id, then the record body as given.
void buttonSounds(MovieWriter& out, uint16_t buttonId, const std::vector<uint8_t>& body);
void buttonColors(MovieWriter& out, uint16_t buttonId, const std::vector<uint8_t>& body);

// Initialisation actions (59) and tab index (66).
void initActions(MovieWriter& out, uint16_t spriteId, const std::vector<uint8_t>& actions);
void tabIndex(MovieWriter& out, uint16_t depth, uint16_t index);

// Any definition: the id, then the body as given. Bitmap codes get the long header form that
// their decoders rely on.
void defineRaw(MovieWriter& out, int code, uint16_t id, const std::vector<uint8_t>& body);

} // namespace vexel::writer
