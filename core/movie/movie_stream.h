// One movie being loaded and played from a byte stream: the container header, the
// inflater of a compressed body, the movie buffer (allocated once at its final size), the
// movie header and the count of complete frames. It is the root timeline of its movie.
// Fields are public so that tools can print the loading state.
#pragma once

#include <cstdint>

#include "core/base/geometry.h"
#include "core/movie/action_queue.h"
#include "core/movie/character_dictionary.h"
#include "core/movie/timeline.h"

namespace vexel {

class StreamOwner;
struct Inflater;

enum ContentKind : int32_t {
    kContentUndecided = 0,
    kContentPassThrough = 1,
    kContentJpeg = 2,
    kContentMp3Event = 4,
    kContentMp3Stream = 8,
    kContentRaw = 16,
};

enum LoadFlags : int32_t {
    kLoadScriptData = 0x1,
    kLoadRawData = 0x2,
    kLoadStreamSound = 0x800,
    kLoadEventSound = 0x1000,
    kLoadSoundMask = 0x1800,
};

enum StreamError : int32_t { kStreamGood = 0, kStreamNotAMovie = -1, kStreamOutOfMemory = -2 };

// How a load of bytes ends: the transport delivered everything, or more may follow.
enum LoadEnd : int32_t { kLoadFinish, kLoadKeepOpen };

class MovieStream : public Timeline {
public:
    static constexpr int32_t kAllFramesLoaded = 16000;
    static constexpr int32_t kHeaderSize = 8;
    static constexpr int32_t kDefaultStageSize = 1440;

    MovieStream();
    ~MovieStream() override;

    // Takes the next chunk of plain or compressed movie bytes (any size, including 1).
    void pushData(const uint8_t* bytes, int32_t count);
    // Parses the movie header once enough bytes are present and counts complete frames.
    void parseHeaderAndScan();
    // Shows the first frame (level 0) or fires the first load event (other streams).
    void updateProgress();
    // The transport delivered everything (success) or failed.
    void finishLoad(bool success, int levelZeroVersion);
    // The whole sequence of a transport in one call: the bytes in chunks of at most `chunk`
    // (all at once when 0), each followed by updateProgress, then finishLoad unless `end`
    // keeps the load open for more. Feeding stops at the first error.
    void load(const uint8_t* bytes, int32_t count, int32_t chunk = 0, LoadEnd end = kLoadFinish);
    // Back to the empty state: buffer, dictionary and loading fields released.
    void unload();

    bool isCompressed() const { return headerCount == kHeaderSize && headerBytes[0] == 'Z'; }
    bool allBytesPresent() const { return totalLength >= 0 && bytesLoaded >= totalLength; }
    // Stage size in whole pixels.
    int32_t stageWidth() const { return (stageRect.xmax - stageRect.xmin) / 20; }
    int32_t stageHeight() const { return (stageRect.ymax - stageRect.ymin) / 20; }

    // The engine the stream plays in; null for a stream loaded on its own.
    StreamOwner* owner = nullptr;
    MovieStream* nextLevel = nullptr;
    int32_t levelNumber = 0;
    uint8_t* data = nullptr;
    int32_t capacity = 0;
    int32_t bytesLoaded = 0;
    int32_t totalLength = -1;
    uint8_t headerBytes[kHeaderSize] = {};
    int32_t headerCount = 0;
    Inflater* inflater = nullptr;
    uint8_t version = 0;
    bool strictNames = false;
    Rect stageRect = Rect::make(0, kDefaultStageSize, 0, kDefaultStageSize);
    int32_t frameRate = 0;
    int32_t frameInterval = 1;
    bool headerParsed = false;
    int32_t scanPos = 0;
    int32_t framesLoaded = -1;
    bool firstFrameSeen = false;
    int32_t contentKind = kContentUndecided;
    uint8_t* sniffBuffer = nullptr;
    int32_t sniffLength = 0;
    int32_t sniffCapacity = 0;
    // Held bytes before this offset have been ruled out as the start of MP3 frames.
    int32_t sniffScanPos = 0;
    int32_t expectedLength = -1;
    int32_t loadFlags = 0;
    CharacterDictionary dictionary;
    char* url = nullptr;

    // A movie loaded only to supply imported characters; its root runs definitions only.
    bool isLibrary = false;
    // finishLoad has run.
    bool loaded = false;
    // The level's target path ("_level3", "_global" for the internal library level).
    char targetPath[24] = {};
    // Chain of library streams kept by the Player apart from the levels.
    MovieStream* nextLibrary = nullptr;
    // Actions of this movie held back while it waits for a library, one list per queue.
    ActionQueue heldActions[kQueueCount];

    // The largest movie buffer allocated; a longer declared length counts as out of memory,
    // so a hostile header cannot make the player reserve gigabytes.
    static int32_t maxMovieLength;

    // Makes the stream its own timeline owner and attaches it to its owner's stage.
    void bindTimeline();
    // Replaces the URL (copied); null clears it.
    bool setUrl(const char* text);
    // The frame interval in ms for a 16.16 frame rate: 1 when the rate is 0.
    static int32_t intervalFor(int32_t frameRate16);

private:
    bool acceptHeader();
    bool allocateBuffer();
    void storePlain(const uint8_t* bytes, int32_t count);
    void storeCompressed(const uint8_t* bytes, int32_t count);
    void parseHeader();
    void scanFrames();
    void freeInflater();
    void sendRootEvent(uint32_t event);
};

}  // namespace vexel
