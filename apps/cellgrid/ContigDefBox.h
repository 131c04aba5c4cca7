#pragma once
// The counting grid: a panel covered with straight lines, vertical ones every DistanceX pixels
// and horizontal ones every DistanceY pixels, in one fixed colour. Where the lines lie is
// worked out by the plain routines below, so that the geometry is the same on the panel, on
// the desktop overlay and in the window's shape, and can be checked without a display.
#include <QFrame>
#include <QRegion>
#include <QSize>
#include <cstdint>
#include <functional>
#include <vector>

#include "VexilGraphics.h"

namespace vexil {

// The colour of every grid line, $AA22CC in TColor order ($BBGGRR).
inline constexpr TColor kGridLineColor = 11150028;

// The positions 1, 1 + distance, 1 + 2 * distance, ... below extent. A distance below 1 is
// taken as 1, so the walk always ends.
std::vector<std::int32_t> GridLinePositions(std::int32_t extent, std::int32_t distance);

// One rectangle of pixels covered by a line.
struct TGridRect {
  std::int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  bool operator==(const TGridRect&) const = default;
};

// The pixels that a pen of lineWidth covers for a line at pos: lineWidth pixels, centred on pos
// (pos - lineWidth / 2 .. ), a width below 1 taken as 1.
std::int32_t GridLineStart(std::int32_t pos, std::int32_t lineWidth);

// The lines of a grid drawn over an extent of width x height: the vertical lines first, from
// (x, 0) to (x, height), then the horizontal ones from (0, y) to (width, y).
std::vector<TGridRect> GridLineRects(std::int32_t width, std::int32_t height,
                                     std::int32_t distanceX, std::int32_t distanceY,
                                     std::int32_t lineWidth);

// The same lines as one region, clipped to clip (an empty clip: no clipping).
QRegion GridLineRegion(QSize extent, std::int32_t distanceX, std::int32_t distanceY,
                       std::int32_t lineWidth, const QRect& clip = QRect());

class TCellGrid : public QFrame {
 public:
  explicit TCellGrid(QWidget* parent = nullptr);

  std::int32_t DistanceX() const { return FDistanceX; }
  void SetDistanceX(std::int32_t value);
  std::int32_t DistanceY() const { return FDistanceY; }
  void SetDistanceY(std::int32_t value);
  std::int32_t LineWidth() const { return FLineWidth; }
  void SetLineWidth(std::int32_t value);

  // The panel's background; an invalid colour (the default) leaves it see-through, so that
  // only the lines cover what lies beneath a translucent window.
  QColor Color() const { return FColor; }
  void SetColor(const QColor& value);

  // The extent the lines are laid out over: the size of the screen that shows the panel (the
  // panel's own size when there is no screen). The lines are clipped to the panel.
  QSize GridExtent() const;
  // The pixels of the panel that the lines cover, in the panel's coordinates.
  QRegion LineRegion() const;

  // Runs after every property change that altered the grid.
  std::function<void()> OnGridChanged;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Changed();

  std::int32_t FDistanceX = 40;
  std::int32_t FDistanceY = 40;
  std::int32_t FLineWidth = 1;
  QColor FColor;
};

}  // namespace vexil
