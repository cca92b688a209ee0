#include "BoardLayout.h"

#include "Teams.h"

namespace {
// Three columns are 70, 68 and 70 pixels wide; two columns or rows split in half.
constexpr BoardCell kOne[] = {{0, 0, 208, 104}};
constexpr BoardCell kTwo[] = {{0, 0, 104, 104}, {104, 0, 208, 104}};
constexpr BoardCell kThree[] = {{0, 0, 70, 104}, {70, 0, 138, 104}, {138, 0, 208, 104}};
constexpr BoardCell kFour[] = {
    {0, 0, 104, 52}, {104, 0, 208, 52}, {0, 52, 104, 104}, {104, 52, 208, 104}};
constexpr BoardCell kSix[] = {{0, 0, 70, 52},   {70, 0, 138, 52},   {138, 0, 208, 52},
                              {0, 52, 70, 104}, {70, 52, 138, 104}, {138, 52, 208, 104}};

struct Layout {
    const BoardCell* cells;
    int count;
};
// Five teams use the six-team grid; its last place stays black.
constexpr Layout kLayouts[] = {{kOne, 1}, {kTwo, 2}, {kThree, 3}, {kFour, 4}, {kSix, 5}, {kSix, 6}};
} // namespace

int BoardCells(int teams, const BoardCell** cells) {
    if (teams < 1 || teams > TEAM_COUNT_MAX) {
        *cells = nullptr;
        return 0;
    }
    *cells = kLayouts[teams - 1].cells;
    return kLayouts[teams - 1].count;
}
