// The display walk: feeds every visible instance of the stage back to front into the
// rasterizer, with clip layers, full matrices and concatenated colour transforms, and keeps
// each instance's decoded edges and fills until its placement changes.
#pragma once

#include <cstdint>

#include "core/base/geometry.h"
#include "core/graphics/raster_context.h"
#include "core/graphics/shape.h"
#include "core/movie/frame_driver.h"
#include "core/base/memory_pool.h"

namespace vexel {

class DisplayList;
struct DisplayObject;
struct DrawState;
struct InstanceRender;
class StageView;
enum InstanceMode : uint8_t;

// The anti-aliasing factor of a quality code (LOW 1, MEDIUM 2, HIGH and BEST 4).
int antialiasForQuality(int quality);

class DisplayRenderer : public RenderSeam {
public:
    // Installs itself as the driver's render seam; the destructor takes it out again. The
    // view decides bitmap smoothing with the stage mapping.
    DisplayRenderer(FrameDriver& driver, const StageView& view);
    ~DisplayRenderer() override;
    DisplayRenderer(const DisplayRenderer&) = delete;
    DisplayRenderer& operator=(const DisplayRenderer&) = delete;

    // Frees every cached outline (instances keep no pointer to them) and the rasterizer's state.
    void reset();

    void refreshRenderData(DisplayObject& object) override;
    Rect deviceBounds(const DisplayObject& object, const Matrix& full) override;
    void renderRect(PixelBuffer* buffer, const PixelRect& pixels) override;
    void releaseRenderData(DisplayObject& object) override;

    // The buffer went away (the window changed size): nothing may point at it any more.
    void dropBuffer() { context.setBuffer(nullptr); }

    RasterContext& rasterContext() { return context; }
    int32_t cachedInstances() const { return recordPool.liveCount(); }
    // Times an outline was decoded, for tests that check what is reused.
    int32_t decodeCount = 0;
    // The rasterizer work (sub-pixel edge rows) one rendering may spend; shapes past it
    // are skipped with a note, so a hostile outline cannot hold a frame for minutes.
    static constexpr int64_t kDefaultFrameWork = int64_t(1) << 25;
    int64_t frameWorkLimit = kDefaultFrameWork;

private:
    void addObjects();
    void walkChildren(DisplayObject& parent, const DrawState& state, int level);
    void drawChild(DisplayObject& child, const DrawState& state);
    RenderFill* drawClipLayer(DisplayObject& child, const DrawState& state, const RenderFill* enclosing);
    void addInstance(InstanceRender& record, const RenderFill* clip);
    void noteSkippedShape(const InstanceRender& record);

    InstanceRender* recordFor(DisplayObject& object);
    // Brings the record up to date for this placement; true when it was decoded again.
    bool prepare(InstanceRender& record, const DrawState& state, InstanceMode mode);
    void decode(InstanceRender& record, const DrawState& state, InstanceMode mode);
    RenderFill* spriteMask(InstanceRender& record);
    void freeRecord(InstanceRender* record);
    DrawState stateFromAncestors(const DisplayObject& object, const Matrix& full);
    void syncFactor();

    FrameDriver& driver;
    const StageView& view;
    RenderSeam* previous;
    RasterContext context;
    FixedPool recordPool;
    InstanceRender* records = nullptr;
    // The device rectangle being rendered, in sub-pixels.
    Rect cullRect;
    // The work of the shapes given to the rasterizer so far in this rendering.
    int64_t frameWork = 0;
    // Stands in for a mask that could not be made: never inside, so what it covers is hidden.
    RenderFill hiddenMask;
};

}  // namespace vexel
