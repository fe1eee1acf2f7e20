// The decoded-bitmap budget of one player, shared by the movies of all its levels and
// libraries: short of room, it purges their unlocked bitmaps, and it notes refused decodes.
#pragma once

#include "core/graphics/bitmap_budget.h"

namespace vexel {

class Player;
class MovieStream;

class PlayerBitmaps : public DecodedBitmapBudget::Owner {
public:
    explicit PlayerBitmaps(Player& player) : player_(player) { budget.owner = this; }
    PlayerBitmaps(const PlayerBitmaps&) = delete;
    PlayerBitmaps& operator=(const PlayerBitmaps&) = delete;

    // Charges the bitmaps of a stream's movie to this budget.
    void adopt(MovieStream& stream);
    int32_t purgeUnlockedBitmaps() override;
    void decodeRefused(int32_t width, int32_t height, size_t bytes) override;

    DecodedBitmapBudget budget;

private:
    Player& player_;
};

}  // namespace vexel
