/*
 * Drives a DisplayList directly, without running a movie: characters come from define, placements
 * from request, and the resulting child order is read back with depths. Placing, moving, swapping
 * and removing must keep each parent's children sorted by depth. Clips also own timelines that are
 * linked on the stage and targeted by its action queues, so removing a clip has to clean up all
 * three places. Tests that loop over cases build a fresh DisplayList per case, as instance state
 * would otherwise carry over.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

#include "core/movie/display_dump.h"
#include "core/movie/display_list.h"
#include "core/movie/player.h"
#include "core/movie/timeline.h"

namespace vexel {
namespace {

// A stage with a hand-made dictionary: characters of every kind the display list treats
// differently, owned by no movie so no tags run.
class DisplayListTest : public ::testing::Test {
protected:
    // Ids must differ within a test, and 1 to 4 are taken by the fixture's own characters. The
    // null argument leaves the character without an owning stream.
    Character* define(uint16_t id, uint8_t kind) {
        Character* c = dictionary.defineCharacter(id, nullptr);
        c->kind = kind;
        c->bounds = Rect::make(0, 200, 0, 200);
        return c;
    }
    // A placement with a character and the default matrix. Tests for moves replace the flags
    // afterwards, and optional values such as a ratio or clip depth need their flag set as well as
    // the field.
    PlaceRequest request(const Character* c, int32_t depth, int version = 6) {
        PlaceRequest r;
        r.character = c;
        r.depth = depth;
        r.flags = kPlaceHasCharacter | kPlaceHasMatrix;
        // The version of the placing movie and that of the character's movie are set together, so
        // a test varies both with one number.
        r.version = r.characterVersion = version;
        return r;
    }
    // Walks the sibling links and returns depths in list order without sorting, so a misplaced
    // child shows up in the comparison.
    std::vector<int32_t> depths(DisplayObject* parent) {
        std::vector<int32_t> out;
        for (DisplayObject* c = parent->firstChild; c != nullptr; c = c->nextSibling) out.push_back(c->depth);
        return out;
    }

    // Members are initialised in declaration order: the dictionary must come before the
    // characters, whose initialisers call define, and the stage before the root pointer.
    CharacterDictionary dictionary;
    DisplayList stage;
    DisplayObject* root = &stage.root;
    Character* shape = define(1, kKindShape);
    Character* sprite = define(2, kKindSprite);
    Character* button = define(3, kKindButton);
    Character* text = define(4, kKindEditText);
};

TEST_F(DisplayListTest, ChildrenStaySortedByDepth) {
    for (int32_t d : {5, 1, 9, 3}) ASSERT_NE(stage.placeObject(root, request(shape, d)), nullptr);
    EXPECT_EQ(depths(root), (std::vector<int32_t>{1, 3, 5, 9}));
    EXPECT_TRUE(stage.removeAtDepth(root, 3));
    // The depth is already empty, so a second removal reports false and leaves the list alone.
    EXPECT_FALSE(stage.removeAtDepth(root, 3));
    EXPECT_EQ(depths(root), (std::vector<int32_t>{1, 5, 9}));
}

// Runs a fixed mix of operations on two parents and compares each parent with a plain set of
// depths after every step. Inserting at the front, middle and end and removing what was just
// placed catches links or lookup state left stale by the step before.
TEST_F(DisplayListTest, PlacementsAndRemovalsInAnyOrderKeepListsSortedAndFindable) {
    DisplayObject* clip = stage.placeObject(root, request(sprite, 100));
    struct Step {
        char op;  // p: place, r: remove, s: swap with depth `other`
        DisplayObject* parent;
        int32_t depth;
        int32_t other = 0;
    } steps[] = {{'p', root, 1},  {'p', root, 3},  {'p', clip, 4},  {'p', root, 7},  {'r', root, 7},
                 {'p', root, 5},  {'p', clip, 2},  {'p', root, 2},  {'p', root, 9},  {'r', root, 9},
                 {'p', root, 8},  {'s', root, 8, 4}, {'p', root, 6}, {'r', root, 1},  {'p', root, 0},
                 {'p', root, 10}, {'r', clip, 4},  {'p', clip, 3}};
    // The sets iterate in rising order, so they compare directly with the sibling order. The clip
    // itself sits at depth 100 of the root, clear of the depths the steps use.
    std::map<DisplayObject*, std::set<int32_t>> model = {{root, {100}}, {clip, {}}};
    for (const Step& st : steps) {
        std::set<int32_t>& depthsOf = model[st.parent];
        if (st.op == 'p') {
            ASSERT_NE(stage.placeObject(st.parent, request(shape, st.depth)), nullptr);
            depthsOf.insert(st.depth);
        } else if (st.op == 'r') {
            ASSERT_TRUE(stage.removeAtDepth(st.parent, st.depth));
            depthsOf.erase(st.depth);
        } else {
            // Nothing is at depth 4 when 8 is swapped with it, so the swap is a plain move and the
            // model drops one depth and gains the other.
            stage.swapDepths(st.parent, st.depth, st.parent, st.other);
            depthsOf.erase(st.depth);
            depthsOf.insert(st.other);
        }
        for (auto& [parent, expected] : model) {
            ASSERT_EQ(depths(parent), std::vector<int32_t>(expected.begin(), expected.end()))
                << st.op << " " << st.depth;
            // Checks absent depths as well as present ones, so a lookup that still finds a removed
            // child fails here.
            for (int32_t d = 0; d <= 11; ++d)
                EXPECT_EQ(stage.findChild(parent, d) != nullptr, expected.count(d) == 1) << st.op << " " << d;
        }
    }
}

// Version 5 lets two instances share depth 4, with the newer ahead of the older; version 6 refuses
// the second and returns null.
TEST_F(DisplayListTest, DoublePlacementDependsOnTheCharactersMovieVersion) {
    struct Case {
        int version;
        size_t instances;
    } cases[] = {{5, 2}, {6, 1}};
    for (const Case& c : cases) {
        DisplayList list;
        DisplayObject* first = list.placeObject(&list.root, request(shape, 4, c.version));
        DisplayObject* second = list.placeObject(&list.root, request(shape, 4, c.version));
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(second != nullptr, c.version < 6);
        EXPECT_EQ(depths(&list.root).size(), c.instances);
        if (second != nullptr) EXPECT_EQ(list.root.firstChild, second) << "the newer one comes first";
    }
}

// One counter serves the whole stage, whatever the parent: a takes 1, b inside it takes 2 and the
// version-6 text field takes 3. Shapes, version-5 text fields and clips with a given name get no
// number and use none up.
TEST_F(DisplayListTest, UnnamedClipsAreNumberedAcrossTheStage) {
    DisplayObject* a = stage.placeObject(root, request(sprite, 1));
    DisplayObject* s = stage.placeObject(root, request(shape, 2));
    DisplayObject* b = stage.placeObject(a, request(button, 1));
    PlaceRequest named = request(sprite, 3);
    named.name = "hero";
    DisplayObject* c = stage.placeObject(root, named);
    DisplayObject* t5 = stage.placeObject(root, request(text, 4, 5));
    DisplayObject* t6 = stage.placeObject(root, request(text, 5, 6));
    EXPECT_STREQ(a->nameAtom, "instance1");
    EXPECT_EQ(s->nameAtom, nullptr);
    EXPECT_STREQ(b->nameAtom, "instance2");
    EXPECT_STREQ(c->nameAtom, "hero");
    EXPECT_EQ(t5->nameAtom, nullptr);
    EXPECT_STREQ(t6->nameAtom, "instance3");
}

TEST_F(DisplayListTest, PlacementWithoutCharacterRequestsAbort) {
    // The flags still claim a character while the pointer is null, which is the contradiction
    // being refused.
    PlaceRequest r = request(nullptr, 1);
    EXPECT_EQ(stage.placeObject(root, r), nullptr) << "a stage without an owner only refuses it";
    Player player(nullptr);
    EXPECT_EQ(player.frameDriver.stage.placeObject(&player.frameDriver.stage.root, r), nullptr);
    EXPECT_TRUE(player.abortRequested()) << "the owner's one abort flag is set";
}

// A move may swap the character of a shape for a text field or another shape, but a button or
// sprite keeps its own and a shape cannot become a button.
TEST_F(DisplayListTest, MoveKeepsSpritesAndButtonsTheirKind) {
    struct Case {
        Character* from;
        Character* to;
        bool replaced;
    } cases[] = {
        {button, shape, false}, {shape, button, false}, {sprite, shape, false},
        {shape, text, true},    {shape, shape, true},
    };
    for (const Case& c : cases) {
        DisplayList list;
        DisplayObject* o = list.placeObject(&list.root, request(c.from, 1));
        ASSERT_NE(o, nullptr);
        PlaceRequest move = request(c.to, 1);
        // No matrix flag is set, so the move offers a character and a ratio. The ratio must arrive
        // even when the character is refused, which is why 77 is expected in every case.
        move.flags = kPlaceMove | kPlaceHasCharacter | kPlaceHasRatio;
        move.ratio = 77;
        EXPECT_EQ(list.moveObject(&list.root, move), o);
        EXPECT_EQ(o->character == c.to, c.replaced) << int(c.from->kind) << "->" << int(c.to->kind);
        EXPECT_EQ(o->ratio, 77);
    }
}

// A move does not create an instance where none exists; it returns null and depth 3 stays empty.
TEST_F(DisplayListTest, MovesAndRemovesAtEmptyDepthsDoNothing) {
    stage.placeObject(root, request(shape, 2));
    PlaceRequest move = request(shape, 3);
    move.flags = kPlaceMove | kPlaceHasMatrix;
    EXPECT_EQ(stage.moveObject(root, move), nullptr);
    EXPECT_FALSE(stage.removeAtDepth(root, 7));
    EXPECT_EQ(depths(root), (std::vector<int32_t>{2}));
}

// Once scripts control an instance, moves from the timeline are dropped whole: the call returns
// null although the depth is occupied, and the matrix keeps tx 0 instead of 500.
TEST_F(DisplayListTest, ScriptControlledInstanceIgnoresMoves) {
    DisplayObject* o = stage.placeObject(root, request(shape, 1));
    o->scriptControlled = 1;
    PlaceRequest move = request(shape, 1);
    move.flags = kPlaceMove | kPlaceHasMatrix;
    move.matrix.tx = 500;
    EXPECT_EQ(stage.moveObject(root, move), nullptr);
    EXPECT_EQ(o->matrix.tx, 0);
}

TEST_F(DisplayListTest, LockedInstanceCannotBeRemoved) {
    DisplayObject* o = stage.placeObject(root, request(shape, 1));
    // The lock makes removal report false and keep the instance; clearing it makes the same call
    // succeed.
    o->locked = 1;
    EXPECT_FALSE(stage.removeAtDepth(root, 1));
    o->locked = 0;
    EXPECT_TRUE(stage.removeAtDepth(root, 1));
}

// Each sprite instance brings a new timeline that is put at the head of the stage's list, while a
// shape inside a sprite shares the timeline of its parent. Removing the sprite must unlink its
// timeline, here the head.
TEST_F(DisplayListTest, SpriteGetsItsOwnTimelineOnTheStageList) {
    DisplayObject* a = stage.placeObject(root, request(sprite, 1));
    DisplayObject* b = stage.placeObject(root, request(sprite, 2));
    ASSERT_NE(a->timeline, nullptr);
    EXPECT_EQ(a->timeline->rootInstance, a);
    EXPECT_EQ(stage.timelines, b->timeline) << "newest first";
    EXPECT_EQ(stage.timelines->nextTimeline, a->timeline);
    DisplayObject* child = stage.placeObject(a, request(shape, 1));
    EXPECT_EQ(child->timeline, a->timeline);
    stage.removeAtDepth(root, 2);
    EXPECT_EQ(stage.timelines, a->timeline);
    EXPECT_EQ(stage.timelines->nextTimeline, nullptr);
}

TEST_F(DisplayListTest, RemovalDropsQueuedEntriesOfTheClip) {
    DisplayObject* a = stage.placeObject(root, request(sprite, 1));
    DisplayObject* b = stage.placeObject(root, request(sprite, 2));
    // Each queue gets one entry per clip. Entries hold a pointer to the timeline, so one left
    // behind after the removal would refer to a timeline that is gone.
    for (QueueKind q : {kQueueInit, kQueueFrame, kQueueEvent}) {
        stage.queueAction(q, {nullptr, 0, a->timeline, -1, nullptr});
        stage.queueAction(q, {nullptr, 0, b->timeline, -1, nullptr});
    }
    Timeline* survivor = b->timeline;
    stage.removeAtDepth(root, 1);
    for (QueueKind q : {kQueueInit, kQueueFrame, kQueueEvent}) {
        ASSERT_EQ(stage.queues[q].size(), 1);
        EXPECT_EQ(stage.queues[q].at(0).target, survivor);
    }
}

// The counter of each queue keeps growing, so callers compare the sum before and after the work
// they measure.
int64_t queuePasses(const DisplayList& stage) {
    int64_t n = 0;
    for (const ActionQueue& q : stage.queues) n += q.passedEntries;
    return n;
}

// Removing a clip must drop its queued entries and those of the sprite nested in it, without
// searching the queues each time. The frame queue is filled with the inner timelines so that the
// nested case is measured too.
TEST_F(DisplayListTest, RemovingManyQueuedClipsCostsNoPassOverTheQueues) {
    constexpr int kClips = 2000;
    for (int d = 1; d <= kClips; ++d) {
        DisplayObject* clip = stage.placeObject(root, request(sprite, d));
        DisplayObject* inner = stage.placeObject(clip, request(sprite, 1));
        ASSERT_NE(inner, nullptr);
        // The length field carries the clip's number, which later shows which entries survived and
        // in what order.
        stage.queueAction(kQueueInit, {nullptr, d, clip->timeline, -1, nullptr});
        stage.queueAction(kQueueFrame, {nullptr, d, inner->timeline, -1, nullptr});
        stage.queueAction(kQueueEvent, {nullptr, d, clip->timeline, -1, nullptr});
    }
    const int64_t before = queuePasses(stage);
    for (int d = 1; d <= kClips; d += 2) ASSERT_TRUE(stage.removeAtDepth(root, d));
    for (QueueKind q : {kQueueInit, kQueueFrame, kQueueEvent}) {
        ASSERT_EQ(stage.queues[q].size(), kClips / 2);
        // With the odd clips gone, 1000 entries remain per queue, running from clip 2 to clip 2000
        // in their original order.
        EXPECT_EQ(stage.queues[q].at(0).length, 2);
        EXPECT_EQ(stage.queues[q].at(kClips / 2 - 1).length, kClips);
    }
    for (int d = 2; d <= kClips; d += 2) ASSERT_TRUE(stage.removeAtDepth(root, d));
    // The allowance is 3 * 2000 = 6000 entries for all 2000 removals together. A full scan of the
    // three queues for the first removal alone would use it up.
    EXPECT_LE(queuePasses(stage) - before, 3 * kClips) << "removals must cost no pass over the queues each";
    for (const ActionQueue& q : stage.queues) EXPECT_TRUE(q.isEmpty());
}

// The fourth field is 3 for a method entry and -1 for plain actions. A clip placed with version 5
// refuses the first kind and accepts the second; version 6 takes both.
TEST_F(DisplayListTest, MethodEntriesNeedVersionSix) {
    DisplayObject* v5 = stage.placeObject(root, request(sprite, 1, 5));
    DisplayObject* v6 = stage.placeObject(root, request(sprite, 2, 6));
    EXPECT_FALSE(stage.queueAction(kQueueFrame, {nullptr, 0, v5->timeline, 3, nullptr}));
    EXPECT_TRUE(stage.queueAction(kQueueFrame, {nullptr, 0, v5->timeline, -1, nullptr}));
    EXPECT_TRUE(stage.queueAction(kQueueFrame, {nullptr, 0, v6->timeline, 3, nullptr}));
}

// A second colour of the same priority is ignored, so the first one stays, while the host's higher
// priority replaces it and also outlasts the reset.
TEST_F(DisplayListTest, BackgroundPriorityKeepsTheFirstColour) {
    stage.setBackground(makeRgba(1, 2, 3), kBackgroundFromMovie);
    stage.setBackground(makeRgba(9, 9, 9), kBackgroundFromMovie);
    EXPECT_EQ(stage.background, makeRgba(1, 2, 3));
    stage.setBackground(makeRgba(7, 7, 7), kBackgroundFromHost);
    EXPECT_EQ(stage.background, makeRgba(7, 7, 7));
    stage.resetBackground();
    EXPECT_TRUE(stage.hasBackground) << "a priority above the movie's survives a reset";
}

TEST_F(DisplayListTest, SwapDepthsExchangesAndMarksScriptControl) {
    DisplayObject* a = stage.placeObject(root, request(shape, 1));
    DisplayObject* b = stage.placeObject(root, request(shape, 5));
    stage.swapDepths(root, 1, root, 5);
    // The instances keep their identity and trade depths, so b must also be relinked to the front
    // of the list.
    EXPECT_EQ(a->depth, 5);
    EXPECT_EQ(b->depth, 1);
    EXPECT_TRUE(a->scriptControlled && b->scriptControlled);
    EXPECT_EQ(root->firstChild, b);
    // The target depth is empty, so a moves there alone and b stays at depth 1.
    stage.swapDepths(root, 5, root, 16384);
    EXPECT_EQ(depths(root), (std::vector<int32_t>{1, 16384}));
}

// The copy takes matrix and clip depth from the source, but its ratio is the mark for
// script-created instances. Whatever occupies the target depth is removed first, so depth 16390
// ends up holding the copy alone.
TEST_F(DisplayListTest, DuplicateTakesTheSourcePlacementAndScriptRatio) {
    PlaceRequest r = request(sprite, 1);
    r.matrix.tx = 300;
    r.flags |= kPlaceHasClipDepth;
    r.clipDepth = 4;
    DisplayObject* src = stage.placeObject(root, r);
    DisplayObject* occupant = stage.placeObject(root, request(shape, 16390));
    ASSERT_NE(occupant, nullptr);
    DisplayObject* copy = stage.duplicateClip(src, 16390, "copy");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->ratio, kScriptCreatedRatio);
    EXPECT_EQ(copy->matrix.tx, 300);
    EXPECT_EQ(copy->clipDepth, 4);
    EXPECT_STREQ(copy->nameAtom, "copy");
    EXPECT_EQ(depths(root), (std::vector<int32_t>{1, 16390}));
    EXPECT_EQ(stage.findChild(root, 16390), copy);
}

// Swaps a clip's content for an empty sprite: the children go, while name, depth and matrix carry
// over. The checks use the returned instance, not the old pointer.
TEST_F(DisplayListTest, UnloadReplacesContentKeepingNameAndPlacement) {
    Character* empty = define(0xFFFC, kKindSprite);
    DisplayObject* clip = stage.placeObject(root, request(sprite, 3));
    stage.placeObject(clip, request(shape, 1));
    // Changed after placement, so finding 40 on the new instance shows that the current matrix is
    // carried over, not the one from the request.
    clip->matrix.ty = 40;
    DisplayObject* fresh = stage.unloadClipContent(clip, empty);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->character, empty);
    // The automatic name is kept; a fresh placement would have been numbered instance2.
    EXPECT_STREQ(fresh->nameAtom, "instance1");
    EXPECT_EQ(fresh->matrix.ty, 40);
    EXPECT_EQ(fresh->firstChild, nullptr);
    EXPECT_EQ(fresh->depth, 3);
}

// With room for 10 instances, the first 10 of 50 placements succeed and the other 40 return null.
// The root takes no cell, and a reset returns them all, so the live count falls to 0.
TEST_F(DisplayListTest, PoolCapTurnsRunawayPlacementIntoFailures) {
    stage.objectPool.maxCells = 10;
    int placed = 0;
    for (int32_t d = 0; d < 50; ++d) placed += stage.placeObject(root, request(shape, d)) != nullptr;
    EXPECT_EQ(placed, 10);
    stage.reset();
    EXPECT_EQ(stage.objectPool.live(), 0);
    EXPECT_EQ(stage.root.firstChild, nullptr);
}

TEST_F(DisplayListTest, DumpListsEveryInstanceIndentedUnderItsParent) {
    DisplayObject* clip = stage.placeObject(root, request(sprite, 2));
    PlaceRequest r = request(shape, 1);
    r.matrix.tx = 40;
    stage.placeObject(clip, r);
    const std::string dump = dumpDisplayList(stage);
    // A clip is listed with its generated name, and its child follows on a new line indented by
    // two spaces, with a dash where there is no name. The matrix prints raw 16.16 values, so 65536
    // stands for a scale of 1, and tx comes fifth.
    EXPECT_NE(dump.find("depth=2 id=2 kind=6 uid=1 name=instance1"), std::string::npos) << dump;
    EXPECT_NE(dump.find("\n  depth=1 id=1 kind=0 uid=2 name=- ratio=0 clipDepth=0 matrix=[65536 0 0 65536 40 0]"),
              std::string::npos)
        << dump;
}

}  // namespace
}  // namespace vexel
