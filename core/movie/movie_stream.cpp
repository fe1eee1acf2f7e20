/*
 * Takes a movie in pieces of any size, unpacks it if needed into one buffer of its declared
 * length, and tracks how much of it can be played. pushData first gathers the fixed header, whose
 * acceptance allocates the buffer; later bytes are stored plain or inflated, and then the movie
 * header is parsed and complete tags are scanned for frames. updateProgress and finishLoad turn
 * that progress into load events. An error state makes further data ignored until unload returns
 * the object to its empty state.
 */
#include "core/movie/movie_stream.h"

#include <zlib.h>

#include <cassert>
#include <cstdlib>
#include <cstring>

#include "core/host/host_services.h"
#include "core/movie/display_list.h"
#include "core/movie/movie_sound.h"
#include "core/movie/stream_owner.h"
#include "core/sound/sound_mixer.h"

namespace vexel {

// The zlib state of a compressed body; `finished` stops inflation for good.
struct Inflater {
    z_stream stream;
    bool finished;
};

namespace {

// The movie header is parsed once more than this many bytes are present.
constexpr int32_t kHeaderThreshold = 20;

// Little-endian: the bytes 10 02 00 00 give 528. Each byte is widened to unsigned first, so the
// shift by 24 cannot reach a sign bit.
uint32_t loadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Bytes the stage rectangle, frame rate and frame count take, from the rectangle's first byte.
int32_t movieHeaderBytes(uint8_t firstRectByte) {
    // The top five bits give the width of each of the four coordinates. A first byte of 0x78 means
    // 15 bits: 5 + 60 = 65 bits round up to 9 bytes, and 4 more for rate and count make 13.
    int32_t nbits = firstRectByte >> 3;
    return (5 + 4 * nbits + 7) / 8 + 4;
}

}  // namespace

// Longer movies are refused before anything is allocated.
int32_t MovieStream::maxMovieLength = 256 * 1024 * 1024;

MovieStream::MovieStream() { bindTimeline(); }

// Runs at construction and again at the end of unload. Without an owner the display list is left
// alone.
void MovieStream::bindTimeline() {
    movieRoot = true;
    ownerStream = this;
    if (owner != nullptr) displayList = &owner->stageList();
}

// unload reaches through owner, so a non-null owner must still be alive here.
MovieStream::~MovieStream() { unload(); }

int32_t MovieStream::intervalFor(int32_t frameRate16) {
    // The rate is 16.16 fixed point and 65536000 is 1000 ms in that scale: 12 frames a second is
    // 786432, which gives 83 ms. A zero or negative rate gives 1 ms, which avoids the division.
    return frameRate16 > 0 ? int32_t(65536000 / frameRate16) : 1;
}

bool MovieStream::setUrl(const char* text) {
    // The old string is freed before the new one is read, so text must not point into url.
    std::free(url);
    url = nullptr;
    if (text == nullptr) return true;
    size_t size = std::strlen(text) + 1;
    url = static_cast<char*>(std::malloc(size));
    if (url == nullptr) return false;
    std::memcpy(url, text, size);
    return true;
}

void MovieStream::pushData(const uint8_t* bytes, int32_t count) {
    if (errorState != kStreamGood || bytes == nullptr || count <= 0) return;
    if (headerCount < kHeaderSize) {
        // The header may arrive over several calls; only the bytes it still lacks are taken, and
        // the rest of this piece goes on to the body.
        int32_t take = kHeaderSize - headerCount < count ? kHeaderSize - headerCount : count;
        std::memcpy(headerBytes + headerCount, bytes, size_t(take));
        headerCount += take;
        bytes += take;
        count -= take;
        if (headerCount < kHeaderSize || !acceptHeader()) return;
    }
    if (inflater != nullptr)
        storeCompressed(bytes, count);
    else
        storePlain(bytes, count);
    // The readable end moves only after the bytes are in the buffer.
    available = bytesLoaded;
    parseHeaderAndScan();
}

bool MovieStream::acceptHeader() {
    freeInflater();
    bool plain = std::memcmp(headerBytes, "QVM", 3) == 0;
    bool packed = std::memcmp(headerBytes, "ZVM", 3) == 0;
    uint32_t length = loadU32(headerBytes + 4);
    version = headerBytes[3];
    strictNames = version > 6;
    reader.version = version;
    // A length smaller than the header itself is rejected along with a wrong signature.
    if ((!plain && !packed) || length < uint32_t(kHeaderSize)) {
        errorState = kStreamNotAMovie;
        return false;
    }
    // Compared unsigned, so a length of 2^31 or more is refused before the conversion to int32_t.
    if (length > uint32_t(maxMovieLength)) {
        errorState = kStreamOutOfMemory;
        return false;
    }
    totalLength = int32_t(length);
    if (packed) {
        // calloc leaves zlib's allocator fields null, which makes inflateInit use its default
        // allocators.
        inflater = static_cast<Inflater*>(std::calloc(1, sizeof(Inflater)));
        if (inflater == nullptr || inflateInit(&inflater->stream) != Z_OK) {
            // inflateInit failed or was not reached, so there is no zlib state to end and plain
            // free is enough.
            std::free(inflater);
            inflater = nullptr;
            errorState = kStreamOutOfMemory;
            return false;
        }
    }
    return allocateBuffer();
}

bool MovieStream::allocateBuffer() {
    capacity = totalLength + 1;
    data = static_cast<uint8_t*>(std::malloc(size_t(capacity)));
    if (data == nullptr) {
        capacity = 0;
        errorState = kStreamOutOfMemory;
        freeInflater();
        return false;
    }
    // The header is copied in front of the body so that buffer offsets equal offsets in the
    // unpacked movie.
    std::memcpy(data, headerBytes, kHeaderSize);
    // The spare byte terminates any string that runs to the end of the movie.
    data[totalLength] = 0;
    bytesLoaded = kHeaderSize;
    reader.data = data;
    reader.pos = kHeaderSize;
    return true;
}

void MovieStream::storePlain(const uint8_t* bytes, int32_t count) {
    // Bytes beyond the declared length are dropped: with 90 of 100 loaded, a piece of 25 adds only
    // 10.
    int32_t room = totalLength - bytesLoaded;
    int32_t n = count < room ? count : room;
    if (n <= 0) return;
    std::memcpy(data + bytesLoaded, bytes, size_t(n));
    bytesLoaded += n;
}

void MovieStream::storeCompressed(const uint8_t* bytes, int32_t count) {
    if (!inflater->finished && count > 0) {
        z_stream& z = inflater->stream;
        z.next_in = const_cast<Bytef*>(bytes);
        z.avail_in = uInt(count);
        z.next_out = data + bytesLoaded;
        // Output is limited to the room left, so unpacked data cannot pass totalLength.
        z.avail_out = uInt(totalLength - bytesLoaded);
        int result = inflate(&z, Z_NO_FLUSH);
        // With a total of 1000 and 700 bytes of room left after the call, 300 are loaded.
        bytesLoaded = totalLength - int32_t(z.avail_out);
        // The end of the stream, a full buffer and corrupt data all stop inflation for good.
        if (result != Z_OK) inflater->finished = true;
    }
    // The buffer always reads as a plain movie.
    data[0] = 'Q';
}

void MovieStream::parseHeaderAndScan() {
    if (errorState != kStreamGood || data == nullptr) return;
    if (!headerParsed && bytesLoaded > kHeaderThreshold) parseHeader();
    if (!headerParsed) return;
    // Once everything is present the frame count no longer matters, so the remaining tags are not
    // scanned and send no events.
    if (bytesLoaded >= totalLength) {
        framesLoaded = kAllFramesLoaded;
        return;
    }
    scanFrames();
}

void MovieStream::parseHeader() {
    // A header whose rectangle is not wholly present yet waits for more bytes.
    if (kHeaderSize + movieHeaderBytes(data[kHeaderSize]) > bytesLoaded) return;
    TagReader r(data, kHeaderSize, bytesLoaded, version);
    stageRect = r.readRect();
    // The file holds the rate as 8.8 fixed point; the shift makes it 16.16, so 0x0C00 becomes
    // 786432, or 12 frames a second.
    frameRate = int32_t(r.readU16()) << 8;
    frameInterval = intervalFor(frameRate);
    frameCount = r.readU16();
    firstTagPos = scanPos = r.pos;
    // Playback starts at the first tag with its own reader, while scanPos moves on separately as
    // data arrives.
    reader = TagReader(data, firstTagPos, TagReader::kUnlimited, version);
    currentFrame = -1;
    currentLabel = nullptr;
    headerParsed = true;
    // Only the movie in level zero reports its stage size, with negative sizes raised to 0.
    HostServices* host = owner != nullptr && owner->isLevelZero(*this) ? owner->hostServices() : nullptr;
    if (host != nullptr) {
        int32_t w = stageWidth() > 0 ? stageWidth() : 0;
        int32_t h = stageHeight() > 0 ? stageHeight() : 0;
        host->stageSizeKnown(w, h);
    }
}

void MovieStream::scanFrames() {
    TagReader scan(data, scanPos, totalLength, version);
    for (;;) {
        int code = scan.nextTag(bytesLoaded);
        // The tag is not complete yet. scanPos still points at its start, so the next call resumes
        // there.
        if (code == -1) return;
        if (code < 0) {
            if (owner != nullptr) owner->requestAbort();
            return;
        }
        // The end tag stays unscanned so nothing after it is taken for tags.
        if (code == 0) return;
        // The position is saved before the event is sent, so a counted frame is not counted again.
        scanPos = scan.pos = scan.tagEnd;
        if (code == 1) {
            // Counting starts from -1, so the first complete frame gives 0, which is what
            // updateProgress tests for.
            ++framesLoaded;
            sendRootEvent(kEventData);
        }
    }
}

void MovieStream::sendRootEvent(uint32_t event) {
    if (owner == nullptr || rootInstance == nullptr) return;
    owner->stageList().dispatchClipEvent(*this, event);
}

void MovieStream::updateProgress() {
    if (errorState != kStreamGood) return;
    // Level zero leaves its first frame to the owner; the others send the load event below, once.
    if (owner != nullptr && owner->isLevelZero(*this)) {
        owner->showFirstFrameOfLevelZero();
        return;
    }
    if (!firstFrameSeen && headerParsed && (framesLoaded >= 0 || allBytesPresent())) {
        firstFrameSeen = true;
        sendRootEvent(kEventLoad);
    }
}

void MovieStream::finishLoad(bool success, int levelZeroVersion) {
    freeInflater();
    if (success && errorState == kStreamGood) {
        // A library runs through all its frames at once, while any other movie gets a last data
        // event.
        if (isLibrary)
            runToFrame(INT32_MAX);
        else
            sendRootEvent(kEventData);
        // Covers movies whose load event was not sent by updateProgress.
        if (!firstFrameSeen) {
            firstFrameSeen = true;
            sendRootEvent(kEventLoad);
        }
    }
    // Set after failures too, and before the owner hears of a library, so the owner finds it
    // marked as loaded.
    loaded = true;
    if (isLibrary && owner != nullptr) owner->libraryCompleted(*this);
}

void MovieStream::load(const uint8_t* bytes, int32_t count, int32_t chunk, LoadEnd end) {
    // A count of 10 with a chunk of 4 goes in as 4, 4 and 2; a chunk of 0 or less pushes
    // everything at once.
    const int32_t step = chunk > 0 ? chunk : count;
    for (int32_t at = 0; at < count && errorState == kStreamGood; at += step) {
        pushData(bytes + at, count - at < step ? count - at : step);
        updateProgress();
    }
    // Reached after an error as well; finishLoad checks the error state itself.
    if (end == kLoadFinish) finishLoad(true, version);
}

// Harmless to repeat, since the pointer is cleared. With it gone pushData stores bytes as plain,
// so a packed movie must get no more data after this.
void MovieStream::freeInflater() {
    if (inflater == nullptr) return;
    inflateEnd(&inflater->stream);
    std::free(inflater);
    inflater = nullptr;
}

void MovieStream::unload() {
    freeInflater();
    // The sound service may still be decoding from the buffer: it lets go before it is freed.
    MovieSound* sound = owner != nullptr ? owner->movieSound() : nullptr;
    // The range covers the whole allocation, including the spare byte at the end.
    if (sound != nullptr && data != nullptr) sound->mixer.stopRange(data, data + capacity);
    std::free(data);
    std::free(sniffBuffer);
    dictionary.reset();
    setUrl(nullptr);
    data = nullptr;
    sniffBuffer = nullptr;
    capacity = bytesLoaded = headerCount = sniffLength = sniffCapacity = sniffScanPos = 0;
    totalLength = expectedLength = -1;
    std::memset(headerBytes, 0, sizeof headerBytes);
    version = 0;
    strictNames = headerParsed = firstFrameSeen = loaded = false;
    stageRect = Rect::make(0, kDefaultStageSize, 0, kDefaultStageSize);
    frameRate = scanPos = loadFlags = 0;
    frameInterval = 1;
    framesLoaded = -1;
    contentKind = kContentUndecided;
    for (ActionQueue& q : heldActions) q.reset();
    reader = TagReader();
    firstTagPos = 0;
    resetTimeline();
    // Comes after resetTimeline so that the root flag, owner stream and display list set here are
    // the ones that remain.
    bindTimeline();
    errorState = kStreamGood;
}

}  // namespace vexel
