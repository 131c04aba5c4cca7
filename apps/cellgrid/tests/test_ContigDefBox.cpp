// The grid panel: where its lines lie, how they are drawn and when it repaints.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <algorithm>

#include "ContigDefBox.h"

namespace vexil {
namespace {

// The positions are 1, 1 + d, 1 + 2d and so on, as long as they stay below the extent. For 1920
// and 90 the last is 1 + 21 * 90 = 1891, the 22nd; the next, 1981, is too far.
TEST(GridGeometry, LinePositionsStartAtOneAndStayBelowTheExtent) {
  struct Case {
    int extent, distance;
    std::size_t count;
    int first, last;
  };
  const Case cases[] = {
      {1920, 90, 22, 1, 1891},                     // a full-HD screen's vertical lines
      {1080, 90, 12, 1, 991},                      // and its horizontal ones
      {1920, 40, 48, 1, 1881}, {91, 90, 1, 1, 1},  // 91 is not below 91
      {92, 90, 2, 1, 91},      {2, 10000, 1, 1, 1},
      {10, 1, 9, 1, 9},        {10, 0, 9, 1, 9},  // a distance below 1 still ends the walk
      {10, -5, 9, 1, 9},
  };
  for (const Case& c : cases) {
    const auto pos = GridLinePositions(c.extent, c.distance);
    // Fatal on a wrong count, because front() and back() below must not run on an empty list.
    ASSERT_EQ(pos.size(), c.count) << c.extent << "/" << c.distance;
    EXPECT_EQ(pos.front(), c.first);
    EXPECT_EQ(pos.back(), c.last);
    for (std::size_t i = 1; i < pos.size(); ++i)
      EXPECT_EQ(pos[i] - pos[i - 1], std::max(c.distance, 1));
  }
  // The walk starts at 1, so an extent of 1 or less has no position below it and gives an empty
  // list, negative extents included.
  EXPECT_TRUE(GridLinePositions(1, 90).empty());
  EXPECT_TRUE(GridLinePositions(0, 90).empty());
  EXPECT_TRUE(GridLinePositions(-3, 90).empty());
  // No overflow near the top of the range.
  EXPECT_EQ(GridLinePositions(INT32_MAX, INT32_MAX - 2).size(), 2u);
}

// The comparison is of whole vectors, so the order counts as well as the rectangles: the vertical
// lines from left to right, then the horizontal ones from top to bottom.
TEST(GridGeometry, LineRectsCoverTheWholeExtentVerticalFirst) {
  const auto rects = GridLineRects(200, 100, 90, 40, 1);
  // x = 1, 91, 181; y = 1, 41, 81
  const std::vector<TGridRect> expected = {{1, 0, 1, 100}, {91, 0, 1, 100}, {181, 0, 1, 100},
                                           {0, 1, 200, 1}, {0, 41, 200, 1}, {0, 81, 200, 1}};
  EXPECT_EQ(rects, expected);
  // A zero extent in one direction empties the result, although the other direction alone would
  // have lines at 1 and 91.
  EXPECT_TRUE(GridLineRects(0, 100, 90, 90, 1).empty());
  EXPECT_TRUE(GridLineRects(100, 0, 90, 90, 1).empty());
}

// The start is the position less half the width in whole numbers, and a width below 1 counts as 1.
// Width 10 gives 91 - 5 = 86; an even width puts its extra pixel before the position, so width 2
// covers 90 and 91.
TEST(GridGeometry, WideLinesAreCentredOnTheirPosition) {
  const std::pair<int, int> widthToStart[] = {{1, 91}, {2, 90},  {3, 90},
                                              {4, 89}, {10, 86}, {0, 91}};
  for (auto [w, start] : widthToStart) {
    EXPECT_EQ(GridLineStart(91, w), start) << w;
    const auto rects = GridLineRects(100, 100, 90, 90, w);
    ASSERT_EQ(rects.size(), 4u);
    // An extent of 100 at distance 90 has lines at 1 and 91 each way, so index 1 is the second
    // vertical line, the one whose start the table gives.
    EXPECT_EQ(rects[1].Left, start);
    EXPECT_EQ(rects[1].Width, std::max(w, 1));
  }
}

// The region must be exactly the lines' pixels, also for Qt's own use of it: as a clip when
// painting, and pixel by pixel. (Crossing rectangles given to Qt unsorted make a region that
// loses the horizontal lines when it clips a painting.)
TEST(GridGeometry, RegionHoldsExactlyTheLinePixelsWhenUsedAsAClip) {
  // A null clip stands for no clipping at all.
  struct Case {
    int width, height, dx, dy, lineWidth;
    QRect clip;
  };
  const Case cases[] = {
      {200, 150, 30, 40, 1, QRect()},
      {200, 150, 30, 40, 3, QRect()},
      {200, 150, 3, 4, 2, QRect()},  // wide lines that touch merge
      {200, 150, 90, 90, 1, QRect(5, 7, 150, 100)},
      {120, 90, 2, 2, 4, QRect()},  // lines wider than their distance cover everything
  };
  for (const Case& c : cases) {
    const QRegion region =
        GridLineRegion(QSize(c.width, c.height), c.dx, c.dy, c.lineWidth, c.clip);
    // The expected picture is set pixel by pixel from the rectangles, without a QRegion, so an
    // error in how regions are combined cannot hide in both sides of the comparison.
    QImage want(c.width, c.height, QImage::Format_RGB32);
    want.fill(Qt::black);
    for (const TGridRect& r : GridLineRects(c.width, c.height, c.dx, c.dy, c.lineWidth)) {
      QRect q(r.Left, r.Top, r.Width, r.Height);
      if (!c.clip.isNull()) q = q.intersected(c.clip);
      // Wide lines can stick out of the image, so both loops are held inside it: width 4 at
      // position 1 starts at 1 - 2 = -1. QRect's bottom and right are inclusive, hence the <=.
      for (int y = std::max(q.top(), 0); y <= std::min(q.bottom(), c.height - 1); ++y)
        for (int x = std::max(q.left(), 0); x <= std::min(q.right(), c.width - 1); ++x)
          want.setPixel(x, y, qRgb(255, 255, 255));
    }
    QImage painted(c.width, c.height, QImage::Format_RGB32);
    painted.fill(Qt::black);
    {
      // The inner block ends the painter before the image's pixels are read.
      QPainter p(&painted);
      p.setClipRegion(region);
      p.fillRect(painted.rect(), Qt::white);
    }
    // Mismatches are counted and checked once for each case, so a broken region gives two numbers
    // instead of a message for each pixel.
    int wrongClip = 0, wrongContains = 0;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        const bool line = want.pixel(x, y) == qRgb(255, 255, 255);
        wrongClip += (painted.pixel(x, y) == qRgb(255, 255, 255)) != line;
        wrongContains += region.contains(QPoint(x, y)) != line;
      }
    EXPECT_EQ(wrongClip, 0) << c.dx << "x" << c.dy << " width " << c.lineWidth;
    EXPECT_EQ(wrongContains, 0) << c.dx << "x" << c.dy << " width " << c.lineWidth;
  }
}

TEST(GridGeometry, RegionIsClipped) {
  const QRegion r = GridLineRegion(QSize(1920, 1080), 90, 90, 1, QRect(0, 0, 100, 50));
  // Vertical lines at 1 and 91, one horizontal line at 1, all inside 100 x 50.
  EXPECT_EQ(r.boundingRect(), QRect(0, 0, 100, 50));
  EXPECT_TRUE(r.contains(QPoint(1, 30)));
  // Row 49 is the last one inside the 50-row clip.
  EXPECT_TRUE(r.contains(QPoint(91, 49)));
  EXPECT_TRUE(r.contains(QPoint(50, 1)));
  EXPECT_FALSE(r.contains(QPoint(2, 30)));
  EXPECT_FALSE(r.contains(QPoint(50, 2)));
  // The first lines lie at 1, so the corner pixel belongs to neither direction.
  EXPECT_FALSE(r.contains(QPoint(0, 0)));
}

// Counts the paint events and hands each on to the real panel, so that the tests can tell whether
// a setter caused a repaint.
class TCountingGrid : public TCellGrid {
 public:
  int Paints = 0;

 protected:
  void paintEvent(QPaintEvent* e) override {
    ++Paints;
    TCellGrid::paintEvent(e);
  }
};

TEST(CellGrid, DefaultsAndRepaintOnlyOnChange) {
  TCountingGrid grid;
  EXPECT_EQ(grid.DistanceX(), 40);
  EXPECT_EQ(grid.DistanceY(), 40);
  EXPECT_EQ(grid.LineWidth(), 1);
  int changes = 0;
  grid.OnGridChanged = [&] { ++changes; };
  grid.resize(100, 100);
  grid.show();
  // The paints that come from showing the panel must be over before the count is taken, or they
  // would look like repaints caused by the setters below.
  QApplication::processEvents();
  QApplication::processEvents();
  const int before = grid.Paints;
  // These are the values the panel already holds: setting them again must neither call
  // OnGridChanged nor lead to a paint.
  grid.SetDistanceX(40);
  grid.SetDistanceY(40);
  grid.SetLineWidth(1);
  QApplication::processEvents();
  EXPECT_EQ(grid.Paints, before);
  EXPECT_EQ(changes, 0);

  grid.SetDistanceX(25);
  QApplication::processEvents();
  // Only growth is asked for, since the window system may add paints of its own.
  EXPECT_GT(grid.Paints, before);
  EXPECT_EQ(changes, 1);
  const int after = grid.Paints;
  // Both changes come before events are processed, so their repaints may merge into one. The
  // callback is not merged: 1 + 2 = 3 calls.
  grid.SetDistanceY(30);
  grid.SetLineWidth(3);
  QApplication::processEvents();
  EXPECT_GT(grid.Paints, after);
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(grid.DistanceX(), 25);
  EXPECT_EQ(grid.DistanceY(), 30);
  EXPECT_EQ(grid.LineWidth(), 3);
}

TEST(CellGrid, DrawsItsLinesInTheGridColourOverAClearBackground) {
  TCellGrid grid;
  grid.resize(200, 120);
  grid.SetDistanceX(90);
  grid.SetDistanceY(50);
  QImage img(grid.size(), QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  // DrawChildren without DrawWindowBackground leaves out the window's own background, so pixels
  // the panel does not draw keep the transparent fill.
  grid.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
  const QRgb line = qRgb(0xCC, 0x22, 0xAA);
  // The top row, one in the middle and the bottom row show that the vertical lines run the full
  // height of 120.
  for (int y : {0, 30, 119}) {
    EXPECT_EQ(img.pixel(1, y), line) << y;
    EXPECT_EQ(img.pixel(91, y), line) << y;
    EXPECT_EQ(img.pixel(181, y), line) << y;
    EXPECT_EQ(qAlpha(img.pixel(2, y == 0 ? 30 : y)), 0);
  }
  for (int x : {0, 60, 199}) {
    EXPECT_EQ(img.pixel(x, 1), line);
    EXPECT_EQ(img.pixel(x, 51), line);
    EXPECT_EQ(img.pixel(x, 101), line);
  }
  EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(img.pixel(50, 30)), 0);

  // A given background is painted under the lines.
  grid.SetColor(Qt::white);
  // Width 3 around position 91 covers 90 to 92, which makes 89 and 93 the nearest background
  // pixels.
  grid.SetLineWidth(3);
  img.fill(Qt::transparent);
  grid.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
  EXPECT_EQ(img.pixel(50, 30), qRgb(255, 255, 255));
  for (int x : {90, 91, 92}) EXPECT_EQ(img.pixel(x, 30), line) << x;
  EXPECT_EQ(img.pixel(89, 30), qRgb(255, 255, 255));
  EXPECT_EQ(img.pixel(93, 30), qRgb(255, 255, 255));
}

TEST(CellGrid, LinesAreLaidOutOverTheScreenAndClippedToThePanel) {
  TCellGrid grid;
  grid.resize(150, 60);
  grid.SetDistanceX(90);
  grid.SetDistanceY(90);
  grid.show();
  const QScreen* screen = grid.screen();
  ASSERT_NE(screen, nullptr);
  // The layout uses the size of the screen, not of the panel; the region is then cut to the
  // panel's 150 x 60.
  EXPECT_EQ(grid.GridExtent(), screen->size());
  const QRegion r = grid.LineRegion();
  EXPECT_TRUE(QRect(0, 0, 150, 60).contains(r.boundingRect()));
  // Row 59 and column 149 are the panel's last, so the lines reach its edges, while row 60 is
  // already outside.
  EXPECT_TRUE(r.contains(QPoint(91, 59)));
  EXPECT_TRUE(r.contains(QPoint(149, 1)));
  EXPECT_FALSE(r.contains(QPoint(91, 60)));
}

}  // namespace
}  // namespace vexil
