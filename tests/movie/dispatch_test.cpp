/*
 * Builds small movies in memory tag by tag, feeds them to a MovieStream and checks what
 * dispatching the tags leaves in the dictionary, timelines, action queues and import state.
 * Loading already runs the first frame, so tests either carry on with runAll to the last tag or
 * step with runToFrame where the state between frames matters. The import tests pair libraryMovie
 * with importingMovie, which meet through the URL "lib.vxm" and an exported name. Each test, and
 * each round of a looping test that loads a movie, gets its own PlayerRig, so ids and queues start
 * empty.
 */
#include "core/movie/tag_dispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/movie/timeline.h"
#include "host/headless/headless_host.h"
#include "tests/movie/moviecore_fixtures.h"

namespace vexel {
namespace {

using namespace vexel::testing;

// Runs every tag of the movie's root timeline (as a library would).
MovieStream& runAll(PlayerRig& rig, const Bytes& file) {
    // INT32_MAX lies past the last frame, so the run stops at the end of the tags instead of at a
    // requested frame. The result code is dropped because callers look at the dictionary.
    MovieStream& s = rig.load(file);
    s.runToFrame(INT32_MAX);
    return s;
}

// Each body is an id, the fields the dispatcher parses itself, then a recognisable payload. The
// stored data pointer must land on the first byte after the parsed fields, so both dataLength and
// the first payload byte are checked.
TEST(DispatchDefinitions, KindsBoundsAndDataPositions) {
    PlayerRig rig;
    const Rect bounds = Rect::make(-20, 400, 0, 300);
    Bytes file = buildMovie([&](MovieWriter& w) {
        w.tag(kTagDefineShape3, shapeBody(1, bounds));
        ByteWriter text = idBody(2);
        text.rect(bounds);
        text.u8(0x55);
        w.tag(kTagDefineText2, text);
        ByteWriter morph = idBody(3);
        morph.rect(bounds);
        morph.rect(Rect::make(0, 20, 0, 20));
        morph.u8(0x66);
        w.tag(kTagDefineMorphShape, morph);
        ByteWriter button = idBody(4);
        button.u8(1);
        button.u16(0);
        w.tag(kTagDefineButton2, button);
        ByteWriter bits = idBody(5);
        bits.u32(0x12345678);
        // The last argument gives the tag a six-byte long header even though its body is short.
        // The bitmap's expected length of 12 is that header plus 2 bytes of id and 4 of payload.
        w.tag(kTagDefineBitsJpeg2, bits, true);
        ByteWriter font = idBody(6);
        font.u16(0xF00D);
        w.tag(kTagDefineFont2, font);
        w.showFrame();
    });
    MovieStream& s = runAll(rig, file);
    struct Expect {
        uint16_t id;
        uint8_t kind;
        uint8_t code;
        int32_t dataLength;
    };
    // The lengths leave out what was parsed: the text has id and bounds removed and keeps 1 byte,
    // and the button loses id and flags and keeps its 2-byte field. The bitmap is the exception
    // and counts from its header.
    const Expect expected[] = {{1, kKindShape, 32, 4},     {2, kKindStaticText, 33, 1},
                               {3, kKindMorphShape, 46, 1}, {4, kKindButton, 34, 2},
                               {5, kKindBitmap, 21, 12},    {6, kKindFont, 48, 2}};
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.id);
        const Character* c = s.dictionary.findCharacter(e.id);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->kind, e.kind);
        EXPECT_EQ(c->tagCode, e.code);
        EXPECT_EQ(c->dataLength, e.dataLength);
        EXPECT_EQ(c->ownerStream, &s);
        // Character data points into the stream's own buffer and is no copy, so the whole range
        // has to lie within the bytes loaded so far.
        EXPECT_TRUE(c->data >= s.data && c->data + c->dataLength <= s.data + s.bytesLoaded);
    }
    EXPECT_EQ(s.dictionary.findCharacter(1)->bounds, bounds);
    EXPECT_EQ(s.dictionary.findCharacter(2)->data[0], 0x55);
    EXPECT_EQ(s.dictionary.findCharacter(3)->endBounds, Rect::make(0, 20, 0, 20));
    EXPECT_EQ(s.dictionary.findCharacter(3)->data[0], 0x66);
    EXPECT_EQ(s.dictionary.findCharacter(4)->button.flags, 1);
    const Character* bitmap = s.dictionary.findCharacter(5);
    // The header word is little endian: 21 << 6 | 0x3F is 0x057F, stored as 0x7F then 0x05. The
    // low six bits set to 0x3F mark the long form.
    EXPECT_EQ(bitmap->data[0] | bitmap->data[1] << 8, kTagDefineBitsJpeg2 << 6 | 0x3F)
        << "a bitmap keeps the position of its tag header";
    // 0xF00D is written low byte first, so the data starts with 0x0D once the id has been
    // consumed.
    EXPECT_EQ(s.dictionary.findCharacter(6)->data[0], 0x0D);
}

// An id in use ignores a second definition even of another kind; after the free tag the same id
// accepts a sprite. The two halves sit in separate frames so that the dictionary can be inspected
// between them.
TEST(DispatchDefinitions, DuplicatesFreeAndRedefine) {
    PlayerRig rig;
    Bytes file = buildMovie([&](MovieWriter& w) {
        w.tag(kTagDefineShape, shapeBody(7, Rect::make(0, 1, 0, 1)));
        w.tag(kTagDefineSprite, spriteBody(7, [](MovieWriter& m) { m.showFrame(); }));
        w.showFrame();
        w.tag(kTagFreeCharacter, idBody(7));
        w.tag(kTagDefineSprite, spriteBody(7, [](MovieWriter& m) { m.showFrame(); }));
        w.showFrame();
    });
    MovieStream& s = rig.load(file);
    s.runToFrame(0);
    EXPECT_EQ(s.dictionary.findCharacter(7)->kind, kKindShape) << "the first definition wins";
    s.runToFrame(1);
    const Character* c = s.dictionary.findCharacter(7);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->kind, kKindSprite);
    EXPECT_EQ(c->sprite.frameCount, 1);
    // The sprite's data starts after its id and frame count: two bytes for the empty show-frame
    // tag and two for the closing tag.
    EXPECT_EQ(c->sprite.dataLength, 4);
}

// The codec is the high four bits of the format byte, so codec 2 gives 0x2E while the low bits
// stay fixed. Codecs 0 to 3, 5 and 6 create a character; 4 and everything from 7 up leave the id
// undefined.
TEST(DispatchDefinitions, SoundCodecs) {
    for (int codec = 0; codec < 16; ++codec) {
        SCOPED_TRACE(codec);
        PlayerRig rig;
        uint8_t format = uint8_t(codec << 4 | 0x0E);
        Bytes file = buildMovie([&](MovieWriter& w) {
            w.tag(kTagDefineSound, soundBody(3, format, 4410, Bytes(32, 0x11)));
            w.showFrame();
        });
        MovieStream& s = runAll(rig, file);
        const Character* c = s.dictionary.findCharacter(3);
        bool supported = codec <= 6 && codec != 4;
        ASSERT_EQ(c != nullptr, supported);
        // There is no character to look into for a refused codec, so the field checks must be
        // skipped.
        if (!supported) continue;
        EXPECT_EQ(c->kind, kKindSound);
        EXPECT_EQ(c->sound.format, format);
        EXPECT_EQ(c->sound.sampleCount, 4410u);
        EXPECT_EQ(c->sound.dataLength, 32) << "the MP3 seek word is not sound data";
        EXPECT_EQ(c->data[0], 0x11);
    }
}

// Writes frame count, width and height in pixels, a zero byte and the codec number 2. A count of 0
// is allowed and gives a stream without frame storage.
ByteWriter videoStreamBody(uint16_t id, uint16_t frames) {
    ByteWriter b = idBody(id);
    b.u16(frames);
    b.u16(160);
    b.u16(120);
    b.u8(0);
    b.u8(2);
    return b;
}

// Every payload byte is the same fill value, so a stored frame can be recognised by its first
// byte, and the byte count tells frames apart by length.
ByteWriter videoFrameBody(uint16_t id, uint16_t frame, uint8_t fill, int bytes) {
    ByteWriter b = idBody(id);
    b.u16(frame);
    for (int i = 0; i < bytes; ++i) b.u8(fill);
    return b;
}

// Frame numbers wrap at the stream's frame count: 10 mod 4 is 2, while frame 1 keeps its place. A
// frame for the empty stream 2 or for the undefined id 99 has to be passed over without harm to
// the tags after it.
TEST(DispatchDefinitions, VideoStreamsAndFrames) {
    PlayerRig rig;
    Bytes file = buildMovie([&](MovieWriter& w) {
        w.tag(kTagDefineVideoStream, videoStreamBody(1, 4));
        w.tag(kTagDefineVideoStream, videoStreamBody(2, 0));
        w.tag(kTagVideoFrame, videoFrameBody(1, 10, 0xAA, 5));
        w.tag(kTagVideoFrame, videoFrameBody(1, 1, 0xBB, 3));
        w.tag(kTagVideoFrame, videoFrameBody(2, 0, 0xCC, 3));
        w.tag(kTagVideoFrame, videoFrameBody(99, 0, 0xDD, 3));
        w.showFrame();
    });
    MovieStream& s = runAll(rig, file);
    const Character* v = s.dictionary.findCharacter(1);
    ASSERT_NE(v, nullptr);
    // 160 by 120 pixels become 3200 by 2400 twips, at 20 twips to the pixel.
    EXPECT_EQ(v->bounds, Rect::make(0, 3200, 0, 2400));
    EXPECT_EQ(v->video.codec, 2);
    // Storing frames decodes nothing, so the marker still holds its starting value.
    EXPECT_EQ(v->video.lastDecodedFrame, -1);
    ASSERT_NE(v->video.frameData, nullptr);
    // No frame numbered 0, 4 or 8 was sent, so this entry stays empty.
    EXPECT_EQ(v->video.frameData[0], nullptr);
    ASSERT_NE(v->video.frameData[2], nullptr) << "frame 10 of a 4-frame stream fills entry 2";
    EXPECT_EQ(v->video.frameData[2][0], 0xAA);
    // The length counts the payload alone, without the id and frame number ahead of it.
    EXPECT_EQ(v->video.frameLength[2], 5);
    EXPECT_EQ(v->video.frameLength[1], 3);
    const Character* empty = s.dictionary.findCharacter(2);
    ASSERT_NE(empty, nullptr) << "a stream of 0 frames exists and ignores its frames";
    EXPECT_EQ(empty->video.frameData, nullptr);
}

// Tags that add to something already defined: sound and colour records of a button, shared JPEG
// tables and the script limits. Each must find its target and leave a target of the wrong kind
// untouched.
TEST(DispatchDefinitions, ButtonRecordsLimitsAndTables) {
    PlayerRig rig;
    Bytes tables = makeJpegTables();
    Bytes file = buildMovie([&](MovieWriter& w) {
        ByteWriter button = idBody(4);
        button.u8(0);
        w.tag(kTagDefineButton, button);
        w.tag(kTagDefineShape, shapeBody(5, Rect::make(0, 1, 0, 1)));
        // Button 4 receives both records twice and shape 5 once. The single payload byte is 0x10
        // plus the id, so a record belonging to button 4 reads 0x14.
        for (uint16_t id : {uint16_t(4), uint16_t(4), uint16_t(5)}) {
            ByteWriter sound = idBody(id);
            sound.u8(uint8_t(0x10 + id));
            w.tag(kTagDefineButtonSound, sound);
            w.tag(kTagDefineButtonColor, sound);
        }
        w.tag(kTagJpegTables, Bytes{1, 2, 3, 4, 5});
        w.tag(kTagJpegTables, tables);
        w.tag(kTagJpegTables, tables);
        ByteWriter limits;
        limits.u16(1000);
        limits.u16(5);
        w.tag(kTagScriptLimits, limits);
        w.showFrame();
    });
    MovieStream& s = runAll(rig, file);
    const Character* b = s.dictionary.findCharacter(4);
    ASSERT_NE(b->button.soundRecord, nullptr);
    EXPECT_EQ(b->button.soundRecord[0], 0x14);
    EXPECT_EQ(b->button.soundLength, 1);
    EXPECT_NE(b->button.colorRecord, nullptr);
    EXPECT_EQ(s.dictionary.findCharacter(5)->kind, kKindShape) << "a shape gets no button record";
    ASSERT_NE(s.dictionary.jpegTables.data(), nullptr) << "unreadable tables are dropped, later ones kept";
    // The valid tables are sent twice, yet the length equals one copy, so a repeated tag does not
    // append to what is held.
    EXPECT_EQ(s.dictionary.jpegTables.length(), int32_t(tables.size()));
    EXPECT_EQ(s.dictionary.jpegTables.data()[0], 0xFF);
    EXPECT_EQ(rig.player.scripts.interpreter.maxRecursion, 1000);
    // The tag gives the timeout as 5 and the interpreter holds it multiplied by 1000.
    EXPECT_EQ(rig.player.scripts.interpreter.scriptTimeout, 5000);
}

// An export counts only if its id is defined at that moment, and names are looked up without
// regard to case. One character may carry several names: id 1 answers to both "box" and "again".
TEST(DispatchDefinitions, ExportsOfKnownIdsOnly) {
    PlayerRig rig;
    Bytes file = buildMovie([&](MovieWriter& w) {
        w.tag(kTagDefineShape, shapeBody(1, Rect::make(0, 1, 0, 1)));
        w.tag(kTagExportAssets, namesBody({{1, "Box"}, {2, "Missing"}}));
        ByteWriter overlong;
        overlong.u16(500);  // far more entries than the tag holds
        overlong.u16(1);
        overlong.string("Again");
        // This second entry has an id but no string, so the tag ends in the middle of it. The
        // reader must stop there despite the claimed 500 and keep the complete first entry.
        overlong.u16(1);
        w.tag(kTagExportAssets, overlong);
        w.showFrame();
    });
    MovieStream& s = runAll(rig, file);
    EXPECT_EQ(s.dictionary.findExport("box"), s.dictionary.findCharacter(1));
    EXPECT_EQ(s.dictionary.findExport("Missing"), nullptr);
    EXPECT_EQ(s.dictionary.findExport("again"), s.dictionary.findCharacter(1));
}

// A label belongs to the frame closed by the next show-frame tag, so "intro" is current at frame
// 1. Asking for frame 5 of a two-frame movie reports the end, and running another tag afterwards
// keeps reporting it.
TEST(DispatchTimeline, LabelsFramesAndTheEnd) {
    PlayerRig rig;
    Bytes file = buildMovie([&](MovieWriter& w) {
        w.showFrame();
        ByteWriter label;
        label.string("intro");
        w.tag(kTagFrameLabel, label);
        w.showFrame();
    });
    MovieStream& s = rig.load(file);
    EXPECT_EQ(s.runToFrame(1), 0);
    EXPECT_EQ(s.currentFrame, 1);
    ASSERT_NE(s.currentLabel, nullptr);
    EXPECT_STREQ(s.currentLabel, "intro");
    EXPECT_EQ(s.runToFrame(5), Timeline::kEnded);
    EXPECT_TRUE(s.ended);
    EXPECT_EQ(s.executeTag(), Timeline::kEnded);
}

// A sprite's tags must stop at the sprite's own data even if the movie holds more bytes behind it.
// The tag is treated as data not yet there, so the timeline waits and the player is not aborted.
TEST(DispatchTimeline, TagRunningPastASpriteEndWaits) {
    PlayerRig rig;
    ByteWriter sprite = idBody(8);
    sprite.u16(3);
    sprite.u16(kTagShowFrame << 6);
    writer::tagHeader(sprite, kTagDefineShape, 200);  // claims 200 bytes, 6 follow
    for (int i = 0; i < 6; ++i) sprite.u8(0x3F);
    Bytes file = buildMovie([&](MovieWriter& w) {
        w.tag(kTagDefineSprite, sprite);
        // These bytes make the claimed 200 available in the file, so nothing but the sprite's own
        // limit can stop the read. Were it ignored, the filler would define a shape with id
        // 0x3F3F, which is looked up below.
        w.tag(77, Bytes(300, 0x3F));  // movie bytes the sprite's tag would run into
        w.showFrame();
    });
    MovieStream& s = runAll(rig, file);
    const Character* c = s.dictionary.findCharacter(8);
    ASSERT_NE(c, nullptr);
    Timeline t;
    t.ownerStream = &s;
    // The reader has no limit of its own and starts at offset 0 of the sprite's data, which leaves
    // available as the one bound under test.
    t.reader = TagReader(c->data, 0, TagReader::kUnlimited, s.version);
    t.available = c->sprite.dataLength;
    EXPECT_EQ(t.runToFrame(2), Timeline::kWaitForData);
    // The show-frame tag ahead of the oversized one still runs, so the first of the three declared
    // frames is complete.
    EXPECT_EQ(t.currentFrame, 0);
    EXPECT_EQ(s.dictionary.findCharacter(0x3F3F), nullptr);
    EXPECT_FALSE(rig.player.abortRequested());
}

TEST(DispatchTimeline, CorruptHeaderAborts) {
    PlayerRig rig;
    Bytes file = buildMovie([&](MovieWriter& w) { w.showFrame(); });
    // Cuts off the two-byte end tag so that the bad header becomes the next thing read after the
    // first frame.
    file.resize(file.size() - 2);
    // 0x003F announces a long header, and the four 0xFF bytes after it give a length that is -1 as
    // a signed number.
    for (uint8_t b : {0x3F, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}) file.push_back(b);
    // The header's file length must match the grown file. Changing its low byte is enough as long
    // as the file stays under 256 bytes.
    file[4] = uint8_t(file.size());
    MovieStream& s = rig.load(file);
    EXPECT_EQ(s.currentFrame, 0);
    // Loading stopped after frame 0, so this call is the first to meet the bad header.
    EXPECT_EQ(s.executeTag(), -1);
    EXPECT_TRUE(rig.player.abortRequested());
}

TEST(DispatchTimeline, InitActionsRunOncePerSprite) {
    PlayerRig rig;
    Bytes file = buildMovie([&](MovieWriter& w) {
        w.tag(kTagDefineSprite, spriteBody(3, [](MovieWriter& m) { m.showFrame(); }));
        w.tag(kTagDefineShape, shapeBody(4, Rect::make(0, 1, 0, 1)));
        // Sprite 3 is named twice, 4 is a shape and 9 is undefined, so one of the four tags may
        // queue anything.
        for (uint16_t id : {uint16_t(3), uint16_t(3), uint16_t(4), uint16_t(9)}) {
            ByteWriter init = idBody(id);
            init.u8(0x07);
            init.u8(0x00);
            w.tag(kTagInitActions, init);
        }
        w.showFrame();
    });
    MovieStream& s = rig.load(file);
    EXPECT_TRUE(s.dictionary.findCharacter(3)->sprite.initActionsDone);
    // Showing the first frame ran the queues through the recorder.
    const ActionRecorder& ran = rig.player.frameDriver.recorder;
    std::vector<ActionEntry> init;
    for (int i = 0; i < ran.count; ++i)
        if (ran.records[i].queue == kQueueInit) init.push_back(ran.records[i].entry);
    ASSERT_EQ(init.size(), 1u) << "only the first init-actions tag of sprite 3 is queued";
    // The id is stripped from the entry, leaving the two action bytes. The target is the movie's
    // root timeline, since the sprite has no instance here.
    EXPECT_EQ(init[0].length, 2);
    EXPECT_EQ(init[0].actions[0], 0x07);
    EXPECT_EQ(init[0].target, &s);
}

// Exports sprite 3 as "Thing" and gives it init actions. The plain frame action is there to show
// that it does not reach the queues when the movie is loaded as a library.
Bytes libraryMovie(int version) {
    MovieHeader header;
    header.version = version;
    return buildMovie(
        [](MovieWriter& w) {
            w.tag(kTagDefineSprite, spriteBody(3, [](MovieWriter& m) { m.showFrame(); }));
            w.tag(kTagExportAssets, namesBody({{3, "Thing"}}));
            ByteWriter init = idBody(3);
            init.u8(0x06);
            w.tag(kTagInitActions, init);
            w.tag(kTagDoAction, Bytes{0x07, 0x00});
            w.showFrame();
        },
        false, header);
}

// The action comes before the import in the same frame, so something is already queued when the
// import stalls the movie. "thing" differs from the library's export in case, and "Nothing" has no
// match. The extra frames give the movie somewhere to go once released.
Bytes importingMovie(int version) {
    MovieHeader header;
    header.version = version;
    return buildMovie(
        [](MovieWriter& w) {
            w.tag(kTagDoAction, Bytes{0x07, 0x00});
            w.tag(kTagImportAssets, importBody("lib.vxm", {{9, "thing"}, {10, "Nothing"}}));
            w.showFrame();
            w.showFrame();
            w.showFrame();
        },
        false, header);
}

// Follows an import from stall to release: the importer stops inside its first frame, its queued
// action is set aside, and loading the library clears the pending level, returns the action and
// resolves the ids.
TEST(DispatchImports, MovieWaitsForItsLibrary) {
    PlayerRig rig;
    MovieStream& s = rig.load(importingMovie(7));
    HeadlessDriver driver(rig.host, rig.player);
    driver.advance(2000);
    EXPECT_EQ(s.currentFrame, -1) << "the frame holding the import never completes";
    EXPECT_EQ(s.dictionary.pendingImportLevel, Player::kFirstLibraryLevel);
    EXPECT_EQ(s.heldActions[kQueueFrame].size(), 1) << "queued actions are held aside";
    EXPECT_TRUE(rig.player.frameDriver.stage.queues[kQueueFrame].isEmpty());

    MovieStream* lib = rig.player.findLibrary("lib.vxm");
    ASSERT_NE(lib, nullptr);
    EXPECT_TRUE(lib->isLibrary);
    const Bytes library = libraryMovie(7);
    lib->load(library.data(), int32_t(library.size()), 33);
    EXPECT_EQ(s.dictionary.pendingImportLevel, -1);
    EXPECT_EQ(s.heldActions[kQueueFrame].size(), 0);
    // The one entry is the importer's own action; the library's frame action has added none.
    EXPECT_EQ(rig.player.frameDriver.stage.queues[kQueueFrame].size(), 1)
        << "held actions go back to the queues";
    EXPECT_EQ(rig.player.frameDriver.stage.queues[kQueueInit].size(), 1)
        << "a version-7 importer queues the library's init actions";
    // Looking up id 9 follows the import to the library's sprite, while findOwn returns the
    // importer's placeholder. A name the library does not export resolves to null but does not
    // keep the movie waiting.
    EXPECT_EQ(s.dictionary.findCharacter(9), lib->dictionary.findCharacter(3));
    EXPECT_EQ(s.dictionary.findOwn(9)->kind, kKindImport);
    EXPECT_EQ(s.dictionary.findCharacter(10), nullptr);
    EXPECT_EQ(s.dictionary.findExport("thing"), s.dictionary.findOwn(9));
    EXPECT_EQ(s.runToFrame(2), 0);
    EXPECT_EQ(s.currentFrame, 2);
}

// The library's init actions are queued when its load finishes, not by running the tag on its
// root, so the sprite's done flag stays clear while one entry targets the library.
TEST(DispatchImports, LibraryRootRunsDefinitionsOnly) {
    PlayerRig rig;
    rig.load(importingMovie(6));
    MovieStream* lib = rig.player.findLibrary("lib.vxm");
    ASSERT_NE(lib, nullptr);
    ActionQueue& init = rig.player.frameDriver.stage.queues[kQueueInit];
    // The queue is a live reference, so its size has to be taken before the library is fed.
    int32_t before = init.size();
    feed(*lib, libraryMovie(6), 1000);
    lib->finishLoad(true, 6);
    EXPECT_NE(lib->dictionary.findCharacter(3), nullptr);
    EXPECT_FALSE(lib->dictionary.findCharacter(3)->sprite.initActionsDone)
        << "init actions are control tags, not run on a library root";
    EXPECT_EQ(init.size() - before, 1) << "the library's init actions are queued once";
    EXPECT_EQ(init.at(init.size() - 1).target, lib);
}

// The import seams: the policy sees the importer and the URL; the loader is handed each new
// library stream once.
struct RecordingSeams : ImportPolicy, LibraryLoader {
    // Logs the importer's level and the URL as one string, "0 lib.vxm" for the main movie, and
    // answers with the preset verdict.
    bool importAllowed(const MovieStream& importer, const char* url) override {
        asked.push_back(std::to_string(importer.levelNumber) + " " + url);
        return allow;
    }
    // Records the stream and loads nothing, so an allowed import stays pending for the rest of the
    // test.
    void startLibrary(MovieStream& library) override { started.push_back(&library); }
    bool allow = true;
    std::vector<std::string> asked;
    std::vector<MovieStream*> started;
};

TEST(DispatchImports, PolicyAndLoaderSeams) {
    for (bool allow : {false, true}) {
        PlayerRig rig;
        RecordingSeams seams;
        seams.allow = allow;
        // Both seams must be in place before the load, because loading runs the first frame and
        // with it the import tag.
        rig.player.importPolicy = &seams;
        rig.player.libraryLoader = &seams;
        MovieStream& s = rig.load(importingMovie(7));
        HeadlessDriver(rig.host, rig.player).advance(200);
        ASSERT_FALSE(seams.asked.empty());
        EXPECT_EQ(seams.asked[0], "0 lib.vxm") << allow;
        MovieStream* lib = rig.player.findLibrary("lib.vxm");
        EXPECT_EQ(lib != nullptr, allow) << "a refused import opens no library";
        // The whole list is compared, so a library started twice fails as surely as one started
        // after a refusal.
        EXPECT_EQ(seams.started, allow ? std::vector<MovieStream*>{lib} : std::vector<MovieStream*>{});
        EXPECT_EQ(s.dictionary.pendingImportLevel, allow ? Player::kFirstLibraryLevel : -1) << allow;
        EXPECT_EQ(s.currentFrame >= 0, !allow) << "only a movie waiting for its library is held";
    }
}

}  // namespace
}  // namespace vexel
