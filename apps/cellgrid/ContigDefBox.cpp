#include "ContigDefBox.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>

#include "QtPlatform.h"

namespace vexil {

std::vector<std::int32_t> GridLinePositions(std::int32_t extent, std::int32_t distance) {
  std::vector<std::int32_t> result;
  const std::int64_t step = std::max<std::int32_t>(distance, 1);
  for (std::int64_t p = 1; p < extent; p += step) result.push_back(static_cast<std::int32_t>(p));
  return result;
}

std::int32_t GridLineStart(std::int32_t pos, std::int32_t lineWidth) {
  return pos - std::max<std::int32_t>(lineWidth, 1) / 2;
}

std::vector<TGridRect> GridLineRects(std::int32_t width, std::int32_t height,
                                     std::int32_t distanceX, std::int32_t distanceY,
                                     std::int32_t lineWidth) {
  const std::int32_t w = std::max<std::int32_t>(lineWidth, 1);
  std::vector<TGridRect> rects;
  if (width <= 0 || height <= 0) return rects;
  for (const std::int32_t x : GridLinePositions(width, distanceX))
    rects.push_back({GridLineStart(x, w), 0, w, height});
  for (const std::int32_t y : GridLinePositions(height, distanceY))
    rects.push_back({0, GridLineStart(y, w), width, w});
  return rects;
}

namespace {

// The pixel spans [from, to) that the lines along one axis cover, in ascending order, with
// overlapping and touching spans joined.
std::vector<std::pair<std::int32_t, std::int32_t>> LineSpans(std::int32_t extent,
                                                             std::int32_t distance,
                                                             std::int32_t lineWidth) {
  const std::int32_t w = std::max<std::int32_t>(lineWidth, 1);
  std::vector<std::pair<std::int32_t, std::int32_t>> spans;
  for (const std::int32_t pos : GridLinePositions(extent, distance)) {
    const std::int32_t from = GridLineStart(pos, w);
    if (!spans.empty() && from <= spans.back().second)
      spans.back().second = from + w;
    else
      spans.emplace_back(from, from + w);
  }
  return spans;
}

}  // namespace

// A region made with setRects must already be in Qt's banded form: rectangles that neither
// overlap nor touch side by side, sorted by top and then by left, of one height per top. The
// vertical lines form one such band and the horizontal lines one rectangle per band; Qt joins
// the two. (Crossing lines handed over as they are make a region that paints and shapes only
// part of the lines.)
QRegion GridLineRegion(QSize extent, std::int32_t distanceX, std::int32_t distanceY,
                       std::int32_t lineWidth, const QRect& clip) {
  const std::int32_t width = extent.width(), height = extent.height();
  if (width <= 0 || height <= 0) return {};
  // Each rectangle is clipped first (a rectangle clip keeps the bands intact), so that only
  // the part that is asked for is joined.
  auto add = [&](std::vector<QRect>& rects, const QRect& r) {
    const QRect q = clip.isNull() ? r : r.intersected(clip);
    if (!q.isEmpty()) rects.push_back(q);
  };
  std::vector<QRect> rects;
  for (const auto& [from, to] : LineSpans(width, distanceX, lineWidth))
    add(rects, QRect(from, 0, to - from, height));
  QRegion vertical;
  vertical.setRects(rects.data(), static_cast<int>(rects.size()));
  rects.clear();
  for (const auto& [from, to] : LineSpans(height, distanceY, lineWidth))
    add(rects, QRect(0, from, width, to - from));
  QRegion horizontal;
  horizontal.setRects(rects.data(), static_cast<int>(rects.size()));
  return vertical.united(horizontal);
}

TCellGrid::TCellGrid(QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::NoFrame);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void TCellGrid::SetDistanceX(std::int32_t value) {
  if (value == FDistanceX) return;
  FDistanceX = value;
  Changed();
}

void TCellGrid::SetDistanceY(std::int32_t value) {
  if (value == FDistanceY) return;
  FDistanceY = value;
  Changed();
}

void TCellGrid::SetLineWidth(std::int32_t value) {
  if (value == FLineWidth) return;
  FLineWidth = value;
  Changed();
}

void TCellGrid::SetColor(const QColor& value) {
  if (value == FColor) return;
  FColor = value;
  update();
}

void TCellGrid::Changed() {
  update();
  if (OnGridChanged) OnGridChanged();
}

QSize TCellGrid::GridExtent() const {
  if (const QScreen* s = screen()) return s->size();
  return size();
}

QRegion TCellGrid::LineRegion() const {
  return GridLineRegion(GridExtent(), FDistanceX, FDistanceY, FLineWidth, rect());
}

void TCellGrid::paintEvent(QPaintEvent* event) {
  if (FColor.isValid()) {
    QPainter background(this);
    background.fillRect(event->rect(), FColor);
  }
  QFrame::paintEvent(event);  // the frame, when one is set
  QPainter painter(this);
  const QColor line = TColorToQColor(kGridLineColor);
  const QSize extent = GridExtent();
  for (const TGridRect& r :
       GridLineRects(extent.width(), extent.height(), FDistanceX, FDistanceY, FLineWidth))
    painter.fillRect(QRect(r.Left, r.Top, r.Width, r.Height), line);
}

}  // namespace vexil
