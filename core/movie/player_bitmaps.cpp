/*
 * Points each adopted movie's dictionary at one shared budget, purges decoded bitmaps across both
 * the level and library chains on request, and tells the host about a refused decode.
 */
#include "core/movie/player_bitmaps.h"

#include <cstdio>

#include "core/host/host_services.h"
#include "core/movie/bitmap_lookup.h"
#include "core/movie/player.h"

namespace vexel {

void PlayerBitmaps::adopt(MovieStream& stream) { stream.dictionary.bitmapBudget = &budget; }

int32_t PlayerBitmaps::purgeUnlockedBitmaps() {
    int32_t freed = 0;
    for (MovieStream* s = &player_.level0; s != nullptr; s = s->nextLevel) freed += purgeDecodedBitmaps(s->dictionary);
    for (MovieStream* s = player_.libraries; s != nullptr; s = s->nextLibrary)
        freed += purgeDecodedBitmaps(s->dictionary);
    return freed;
}

void PlayerBitmaps::decodeRefused(int32_t width, int32_t height, size_t bytes) {
    if (player_.host == nullptr) return;
    char note[160];
    // The bitmap size is rounded up and the limit down, so 64 MiB plus one byte reads as 65
    // against 64.
    std::snprintf(note, sizeof note,
                  "a bitmap of %dx%d pixels (%zu MiB decoded) was not drawn: it does not fit in the "
                  "decoded-bitmap limit of %zu MiB",
                  int(width), int(height), (bytes + (size_t(1) << 20) - 1) >> 20, budget.limit >> 20);
    player_.host->note(note);
}

}  // namespace vexel
