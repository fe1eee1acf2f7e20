/*
 * Draws the stage tree into a pixel rectangle, reusing decoded outlines between renderings.
 * renderRect sets up the rasterizer context, walkChildren goes down the sibling lists handing
 * matrix, colour and mask state to the children, and addInstance passes edges and fills on before
 * the final scan. Decoded geometry sits in records that form one linked list and are also pointed
 * at by their display objects; prepare decides whether a record is stale and decode rebuilds it.
 * deviceBounds reaches the same records from a single object, rebuilding the inherited state from
 * its ancestors. The anti-aliasing factor must be synced before a record is prepared.
 */
#include "core/movie/display_render.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <limits>
#include <new>

#include "core/movie/display_render_p.h"
#include "core/graphics/fill_procs.h"
#include "core/movie/bitmap_lookup.h"
#include "core/movie/display_list.h"
#include "core/movie/movie_stream.h"
#include "core/movie/stage_view.h"

namespace vexel {

namespace {

// The stage tree is at most this deep (sprites nest 32 levels), with room for buttons.
constexpr int kMaxWalkDepth = 64;
// Clip layers open at once within one sibling list.
constexpr int kMaxOpenClips = 64;
constexpr int32_t kRecordsPerBlock = 64;

// The bitmaps a shape's fills may name: those of the movie that defined the shape.
struct OpenClip {
    // Either the layer's own mask fill, owned by its record, or the renderer's hiddenMask.
    RenderFill* mask;
    // Last depth covered, inclusive, taken from the layer's clipDepth.
    int32_t end;
};

bool isShape(const DisplayObject& object) {
    return object.character != nullptr && object.character->kind == kKindShape;
}

// A sprite that merely holds children goes without a record; one with a clip depth needs it to own
// its mask fill.
bool needsRecord(const DisplayObject& object) {
    return object.character != nullptr && (isShape(object) || object.clipDepth != 0);
}

// Mask content is drawn as one union: every edge carries the mask fill and winds non-zero.
void retagEdges(Edge* edges, RenderFill* mask) {
    // Under an even-odd rule the overlap of two shapes would become a hole in the mask.
    for (Edge* e = edges; e != nullptr; e = e->next) {
        e->fillA = mask;
        e->fillB = nullptr;
        e->rule = kRuleNonZero;
    }
}

RenderFill* findMaskFill(RenderFill* fills) {
    for (RenderFill* f = fills; f != nullptr; f = f->next)
        if (f->kind == kFillMask) return f;
    return nullptr;
}

}  // namespace

int antialiasForQuality(int quality) {
    if (quality <= kQualityLow) return 1;
    return quality == kQualityMedium ? 2 : 4;
}

DisplayRenderer::DisplayRenderer(FrameDriver& driver, const StageView& view)
    : driver(driver), view(view), previous(driver.render) {
    recordPool.init(int32_t(sizeof(InstanceRender)), kRecordsPerBlock);
    hiddenMask.kind = kFillMask;
    hiddenMask.transparent = true;
    driver.render = this;
}

DisplayRenderer::~DisplayRenderer() {
    // Must run while the context and the record pool are still alive, since freeing a record
    // returns memory to both.
    reset();
    // If another seam has been installed since, it stays in place.
    if (driver.render == this) driver.render = previous;
}

// Freeing the head moves records to the next one, which ends the loop. The edge lists go back to
// the context's pools, so this comes before the context itself is reset.
void DisplayRenderer::reset() {
    while (records != nullptr) freeRecord(records);
    context.reset();
    decodeCount = 0;
}

void DisplayRenderer::syncFactor() {
    const int factor = driver.stage.dirtyRegion.antialias();
    if (factor != context.antialias()) context.setAntialias(factor);
    // Bitmap smoothing is decided with the stage mapping.
    context.setNoSmoothing(!view.smoothBitmaps);
}

InstanceRender* DisplayRenderer::recordFor(DisplayObject& object) {
    if (object.renderCache != nullptr) return object.renderCache;
    void* cell = recordPool.allocate();
    if (cell == nullptr) return nullptr;
    // The parentheses matter: they zero the plain members, so prev and mask start null and built
    // starts false.
    auto* r = new (cell) InstanceRender();
    r->owner = &object;
    r->next = records;
    if (records != nullptr) records->prev = r;
    records = r;
    object.renderCache = r;
    return r;
}

void DisplayRenderer::freeRecord(InstanceRender* r) {
    freeEdgeList(context.pools(), r->list);
    if (r->prev != nullptr) r->prev->next = r->next;
    else records = r->next;
    if (r->next != nullptr) r->next->prev = r->prev;
    // Clears the owner's pointer so that a later recordFor makes a new record instead of returning
    // this cell.
    r->owner->renderCache = nullptr;
    r->~InstanceRender();
    recordPool.release(r);
}

void DisplayRenderer::releaseRenderData(DisplayObject& object) {
    if (object.renderCache != nullptr) freeRecord(object.renderCache);
}

void DisplayRenderer::refreshRenderData(DisplayObject& object) {
    if (needsRecord(object)) recordFor(object);
    else releaseRenderData(object);
}

RenderFill* DisplayRenderer::spriteMask(InstanceRender& r) {
    RenderFill* mask = context.pools().newFill();
    if (mask == nullptr) return nullptr;
    mask->context = &context;
    mask->kind = kFillMask;
    mask->transparent = true;
    mask->order = 0;
    prepareFill(*mask, Matrix());
    // Linked into the record's own fill list, so freeing that list releases the mask too.
    mask->next = r.list.fills;
    r.list.fills = mask;
    return mask;
}

void DisplayRenderer::decode(InstanceRender& r, const DrawState& state, InstanceMode mode) {
    // The old edges and fills go first, and mask pointed into them, so it is cleared as well.
    freeEdgeList(context.pools(), r.list);
    r.mask = nullptr;
    r.bounds = Rect();
    r.work = 0;
    ++decodeCount;
    const Character* c = r.owner->character;
    if (c != nullptr && c->kind == kKindShape && c->data != nullptr) {
        ShapeDefinition shape;
        shape.id = c->id;
        shape.tagCode = c->tagCode;
        shape.bounds = c->bounds;
        shape.data = c->data;
        shape.limit = c->dataLength;
        if (c->ownerStream != nullptr) shape.version = c->ownerStream->version;
        MovieBitmapResources bitmaps(c->ownerStream != nullptr ? &c->ownerStream->dictionary : nullptr);
        ShapeOptions options;
        options.resources = &bitmaps;
        const ShapeMode shapeMode = mode == kDrawClipLayer     ? kShapeClipLayer
                                    : mode == kDrawMaskContent ? kShapeFillsOnly
                                                               : kShapeNormal;
        // A pool that runs dry leaves what was built; that part is still drawn.
        decodeShape(context, shape, state.matrix, state.colorTransform, shapeMode, r.list, options);
        // Stays null when the shape produced no mask fill; walkChildren then uses hiddenMask for
        // what the layer covers.
        if (mode == kDrawClipLayer) r.mask = findMaskFill(r.list.fills);
        if (mode == kDrawMaskContent) retagEdges(r.list.edges, state.maskContent);
        r.bounds = edgeBounds(r.list.edges);
        r.work = edgeRows(r.list.edges);
    } else if (mode == kDrawClipLayer) {
        // A sprite has no edges of its own: it gets a bare mask fill, and its descendants' edges
        // are tagged with it later. A shape without data also ends up here.
        r.mask = spriteMask(r);
    }
}

bool DisplayRenderer::prepare(InstanceRender& r, const DrawState& state, InstanceMode mode) {
    const DisplayObject& o = *r.owner;
    const uint8_t factor = uint8_t(context.antialias());
    // The factor counts because edges are held in sub-pixels: an outline decoded at 2 would have
    // the wrong size at 4.
    bool stale = !r.built || r.mode != mode || r.factor != factor || r.character != o.character;
    // A sprite's mask fill does not depend on where the sprite is.
    if (isShape(o))
        stale = stale || !(r.matrix == state.matrix) || !r.colorTransform.equals(state.colorTransform) ||
                r.ratio != o.ratio || r.maskTarget != state.maskContent;
    if (!stale) return false;
    decode(r, state, mode);
    r.matrix = state.matrix;
    r.colorTransform = state.colorTransform;
    r.character = o.character;
    r.maskTarget = state.maskContent;
    r.ratio = o.ratio;
    r.mode = mode;
    r.factor = factor;
    r.built = true;
    if (!r.bounds.isEmpty()) {
        // An empty result leaves the previously recorded bounds as they were.
        r.owner->drawnBounds = r.bounds;
        r.owner->hasDrawnBounds = 1;
    }
    return true;
}

// Gathers ancestors from the bottom up and applies them from the top down, leaving out the root,
// so colours concatenate in the same order as in walkChildren. For an object in B in A under the
// root, the chain holds B, A and the loop handles A, then B; the object's own transform comes
// last.
DrawState DisplayRenderer::stateFromAncestors(const DisplayObject& object, const Matrix& full) {
    DisplayObject* chain[kMaxWalkDepth];
    int n = 0;
    for (DisplayObject* p = object.parent; p != nullptr && p->parent != nullptr && n < kMaxWalkDepth; p = p->parent)
        chain[n++] = p;
    DrawState s;
    s.matrix = full;
    for (int i = n - 1; i >= 0; --i) {
        concat(s.colorTransform, chain[i]->colorTransform);
        // The outermost clip-layer sprite wins, as in the walk, where layers nested inside mask
        // content are drawn as plain content. Preparing it with the object's matrix does no harm,
        // because a sprite's mask fill does not depend on position.
        if (s.maskContent == nullptr && chain[i]->clipDepth != 0 && !isShape(*chain[i])) {
            InstanceRender* r = recordFor(*chain[i]);
            if (r != nullptr) {
                prepare(*r, s, kDrawClipLayer);
                s.maskContent = r->mask;
            }
        }
    }
    concat(s.colorTransform, object.colorTransform);
    return s;
}

Rect DisplayRenderer::deviceBounds(const DisplayObject& object, const Matrix& full) {
    InstanceRender* r = object.renderCache;
    // What this walk does not draw itself keeps the bounds record, so it is still repainted.
    if (r == nullptr) return RenderSeam::deviceBounds(object, full);
    syncFactor();
    const DrawState s = stateFromAncestors(object, full);
    // Same precedence as in walkChildren. A different mode here would make the next rendering
    // decode the outline again.
    const InstanceMode mode = s.maskContent != nullptr ? kDrawMaskContent
                              : object.clipDepth != 0  ? kDrawClipLayer
                                                       : kDrawNormal;
    prepare(*r, s, mode);
    return r->bounds.isEmpty() ? RenderSeam::deviceBounds(object, full) : r->bounds;
}

void DisplayRenderer::renderRect(PixelBuffer* buffer, const PixelRect& pixels) {
    // Set only on a change of buffer.
    if (buffer != context.buffer()) context.setBuffer(buffer);
    syncFactor();
    context.setBackground(driver.stage.hasBackground, driver.stage.background);
    if (!context.beginFrame(pixels)) return;
    const int a = context.antialias();
    // Edges are inclusive, hence the minus one: with a factor of 4, pixel columns 10 up to but
    // excluding 20 become sub-pixels 40 to 79.
    cullRect = Rect::make(pixels.left * a, pixels.right * a - 1, pixels.top * a, pixels.bottom * a - 1);
    frameWork = 0;
    addObjects();
    context.scan();
}

void DisplayRenderer::addObjects() {
    DrawState stage;
    stage.matrix = driver.stageMatrix;
    walkChildren(driver.stage.root, stage, 0);
}

void DisplayRenderer::addInstance(InstanceRender& r, const RenderFill* clip) {
    // Skipping an object outside the rectangle only leaves its mask fill outside as well.
    if (!r.bounds.isEmpty() && !overlaps(r.bounds, cullRect)) return;
    // Compared by subtraction, so a huge work value cannot overflow a sum. A skipped shape spends
    // nothing: with 500 rows left, one of 600 is skipped and a later one of 400 is still drawn.
    if (r.work > frameWorkLimit - frameWork) {
        noteSkippedShape(r);
        return;
    }
    frameWork += r.work;
    context.addObjectEdges(r.list.edges, r.list.fills, clip);
}

void DisplayRenderer::noteSkippedShape(const InstanceRender& r) {
    if (driver.host == nullptr) return;
    char note[192];
    std::snprintf(note, sizeof note,
                  "shape %u was not drawn: its %lld edge rows would pass the raster work limit of %lld "
                  "edge rows a frame",
                  unsigned(r.character != nullptr ? r.character->id : 0), static_cast<long long>(r.work),
                  static_cast<long long>(frameWorkLimit));
    driver.host->note(note);
}

void DisplayRenderer::walkChildren(DisplayObject& parent, const DrawState& state, int level) {
    // Bounds both the recursion and the stack taken by the clips array of each level.
    if (level >= kMaxWalkDepth) return;
    OpenClip clips[kMaxOpenClips];
    // Open layers form a stack that relies on siblings being in ascending depth. A layer at depth
    // 1 with clipDepth 5 covers depths 2 to 5 and is popped when a child at depth 6 arrives.
    int open = 0;
    for (DisplayObject* c = parent.firstChild; c != nullptr; c = c->nextSibling) {
        while (open > 0 && c->depth > clips[open - 1].end) --open;
        // Skips the whole subtree, and an invisible clip layer does not open, so it hides nothing.
        if (!c->visible) continue;
        DrawState cs;
        cs.matrix = concat(c->matrix, state.matrix);
        cs.colorTransform = state.colorTransform;
        concat(cs.colorTransform, c->colorTransform);
        cs.clip = open > 0 ? clips[open - 1].mask : state.clip;
        cs.maskContent = state.maskContent;
        // Inside mask content a nested clip layer does not clip; it adds its shapes to the same
        // mask.
        if (c->clipDepth == 0 || state.maskContent != nullptr) {
            drawChild(*c, cs);
            walkChildren(*c, cs, level + 1);
            continue;
        }
        // A layer whose mask cannot be had hides what it covers rather than revealing it.
        RenderFill* mask = drawClipLayer(*c, cs, cs.clip);
        if (mask == nullptr) mask = &hiddenMask;
        // With the stack full, the new layer is folded into the top entry: if that ended at 20 and
        // the new one ends at 35, everything under it up to depth 35 is hidden.
        if (open < kMaxOpenClips) clips[open++] = {mask, c->clipDepth};
        else clips[open - 1] = {&hiddenMask, std::max<int32_t>(clips[open - 1].end, c->clipDepth)};
        // The sprite's descendants supply the area of its mask. This runs after drawClipLayer,
        // which has made the fill and handed it over.
        if (mask != &hiddenMask && !isShape(*c)) {
            DrawState content = cs;
            content.maskContent = mask;
            walkChildren(*c, content, level + 1);
        }
    }
}

void DisplayRenderer::drawChild(DisplayObject& child, const DrawState& cs) {
    if (!isShape(child)) return;
    InstanceRender* r = recordFor(child);
    if (r == nullptr) return;
    prepare(*r, cs, cs.maskContent != nullptr ? kDrawMaskContent : kDrawNormal);
    // Mask content goes in without a clip; the enclosing clip was already given with the layer
    // itself in drawClipLayer.
    addInstance(*r, cs.maskContent != nullptr ? nullptr : cs.clip);
}

RenderFill* DisplayRenderer::drawClipLayer(DisplayObject& child, const DrawState& cs, const RenderFill* enclosing) {
    InstanceRender* r = recordFor(child);
    if (r == nullptr) return nullptr;
    prepare(*r, cs, kDrawClipLayer);
    if (r->mask == nullptr) return nullptr;
    // A layer with no enclosing clip passes the root marker, which keeps it distinct from the null
    // that drawChild passes for unclipped shapes.
    addInstance(*r, enclosing != nullptr ? enclosing : clipRootMarker());
    return r->mask;
}

}  // namespace vexel
