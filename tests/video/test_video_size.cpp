// The video window's size rule: the width decides, the height keeps the
// picture's aspect ratio, rounded half to even.

#include <VideoSize.h>

#include <gtest/gtest.h>

#include <climits>

using velorix::clientHeightForWidth;

TEST(VideoSize, HeightFollowsTheWidthRoundedHalfToEven)
{
    const struct {
        int width, pictureWidth, pictureHeight, height;
    } cases[] = {
        {320, 320, 240, 240},   // the native size
        {640, 320, 240, 480},
        {321, 320, 240, 241},   // 240.75
        {322, 320, 240, 242},   // 241.5: to the even neighbour above
        {318, 320, 240, 238},   // 238.5: to the even neighbour below
        {2, 4, 3, 2},           // 1.5
        {6, 4, 3, 4},           // 4.5
        {1, 1, 1, 1},
        {100, 1, 1, 100},
        {321, 321, 241, 241},   // an odd native size keeps itself
        {1, 321, 241, 1},       // 0.75
        {1, 640, 1, 0},         // 0.0016: a picture may round to nothing
        {2000000, 1, 2000, INT_MAX}, // clamped, no overflow
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " for " << c.pictureWidth << "x" << c.pictureHeight);
        EXPECT_EQ(clientHeightForWidth(c.width, c.pictureWidth, c.pictureHeight), c.height);
    }
}

TEST(VideoSize, NoPictureOrNoWidthGivesNoHeight)
{
    const struct {
        int width, pictureWidth, pictureHeight;
    } cases[] = {{320, 0, 240}, {320, 320, 0}, {0, 320, 240}, {-10, 320, 240}, {320, -320, 240}};
    for (const auto &c : cases)
        EXPECT_EQ(clientHeightForWidth(c.width, c.pictureWidth, c.pictureHeight), 0)
            << c.width << " for " << c.pictureWidth << "x" << c.pictureHeight;
}
