// The figure window's shape without a window: the mask and the region made
// from it.

#include "FigureSwfFrm.h"

#include <gtest/gtest.h>

using namespace velorix;

namespace {

// FigureMask always yields an 800x563 image, and RegionFromMask reports through its out-parameter
// how many white runs it subtracted, 79 here. Each pair in the table probes one edge of the
// outline from both sides, one pixel apart: (201,0) stays inside and (202,0) is cut away.
TEST(FigureMask, CutsTheFolderOutlineWithOneSubtractionPerWhiteRun)
{
    const QImage mask = FigureMask();
    ASSERT_EQ(mask.size(), QSize(800, 563));
    int runs = 0;
    const QRegion region = RegionFromMask(mask, &runs);
    EXPECT_EQ(runs, 79);

    const struct
    {
        QPoint point;
        bool inside;
    } points[] = {
        {{0, 0}, true},      {{201, 0}, true},   {{202, 0}, false},  {{799, 0}, false},
        {{211, 12}, false},  {{210, 12}, true},  {{793, 13}, true},  {{794, 13}, false},
        {{795, 23}, true},   {{796, 23}, false}, {{796, 50}, true},  {{797, 50}, false},
        {{799, 50}, true},   {{799, 51}, true},  {{0, 545}, true},   {{0, 546}, false},
        {{14, 562}, false},  {{15, 562}, true},  {{789, 562}, true}, {{790, 562}, false},
        {{400, 300}, true},  {{799, 553}, false}, {{798, 553}, true},
    };
    for (const auto &p : points)
        EXPECT_EQ(region.contains(p.point), p.inside) << p.point.x() << "," << p.point.y();
}

// Row 0 of the 4x2 picture has white at x 0 and 1, which makes one run. The lone white pixel at
// (3,1) makes a second run, so the count is 2. (3,0) is 255,255,254, one step short of white, so
// it stays in the region.
TEST(FigureMask, OnlyPureWhiteIsCutAway)
{
    QImage picture(4, 2, QImage::Format_RGB32);
    picture.fill(Qt::black);
    picture.setPixel(0, 0, qRgb(255, 255, 255));
    picture.setPixel(1, 0, qRgb(255, 255, 255));
    picture.setPixel(3, 0, qRgb(255, 255, 254));
    picture.setPixel(3, 1, qRgb(255, 255, 255));
    int runs = 0;
    const QRegion region = RegionFromMask(picture, &runs);
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(region.contains(QPoint(0, 0)));
    EXPECT_FALSE(region.contains(QPoint(1, 0)));
    EXPECT_TRUE(region.contains(QPoint(2, 0)));
    EXPECT_TRUE(region.contains(QPoint(3, 0)));
    EXPECT_FALSE(region.contains(QPoint(3, 1)));

    // An empty image gives an empty region and sets the count back to 0; the 2 left from the call
    // above would otherwise still be there.
    EXPECT_TRUE(RegionFromMask(QImage(), &runs).isEmpty());
    EXPECT_EQ(runs, 0);
}

} // namespace
