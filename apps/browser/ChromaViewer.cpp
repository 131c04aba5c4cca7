/*
 * Draws one sample's chromatogram (four traces, base letters, quality bars, shaded trimmed ends
 * and a cursor) into an off-screen image that paintEvent copies to the widget. Free functions do
 * the arithmetic without touching the widget: PlaceAtBase and ComputeSampleWindow choose the
 * samples to show, and PlanChroma turns them into a list of shapes in pixels. VexAssign starts the
 * chain: it sets the scale, then the scroll bar, then places the view at base 1, which ends in
 * DrawChroma and Render. Moves and setting changes reach DrawChroma too, which does nothing while
 * the viewer is off screen, so SetScrnVisible has to redraw when it comes back. FBlank stands for
 * a picture of one plain colour, which needs no image memory.
 */
#include "ChromaViewer.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "QtPlatform.h"
#include "SmplVex.h"
#include "VexilSplitter.h"
#include "VexilTPU.h"

namespace vexil {

namespace {

QImage* gCursorBmp = nullptr;  // class-wide, owned by the program
QImage* gQvBmp = nullptr;

// Keeps arithmetic on values read from files (peaks, base numbers) inside a range where
// QPainter's raster engine and the int conversions stay exact.
constexpr std::int64_t kCoordLimit = 1 << 20;

// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4. The
// clamp comes before the cast because converting a double outside the int range is undefined, and
// NaN is caught first because it would pass through the clamp.
std::int32_t RoundHalfEven(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::nearbyint(std::clamp(v, -2147483648.0, 2147483647.0));
  return static_cast<std::int32_t>(r);
}

std::int32_t ClampCoord(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, -kCoordLimit, kCoordLimit));
}

TColor LetterColorOf(char letter, const RChromaColors& c) {
  switch (letter) {
    case 'A': return c.A;
    case 'C': return c.C;
    case 'G': return c.G;
    case 'T': return c.T;
    default: return c.N;
  }
}

bool UsableBitmap(const QImage* img) {
  return img && !img->isNull() && img->width() > 0 && img->height() > 0;
}

// Nearest-pixel stretch of a class bitmap into r (right and bottom exclusive). An inverted
// rectangle mirrors the bitmap into the rectangle it spans, as the platform's stretch does.
void StretchDraw(QPainter& p, const QImage* src, const RRectI& r) {
  if (!UsableBitmap(src)) return;
  // The rectangle may arrive inverted, for instance a cursor whose top, letterRow + 12, lies below
  // its bottom, Gnd + 18. The flips are noted here, and the corners are then sorted so that width
  // and height are positive.
  const bool flipH = r.Left > r.Right, flipV = r.Top > r.Bottom;
  const int l = std::min(r.Left, r.Right), t = std::min(r.Top, r.Bottom);
  const int w = std::abs(r.Right - r.Left), h = std::abs(r.Bottom - r.Top);
  if (w <= 0 || h <= 0) return;
  const int sw = src->width(), sh = src->height();
  if (sw == 1) {
    // Bands of whole rows: a handful of fills per bar.
    int runStart = 0;
    QRgb runColor = 0;
    // The loop runs one step past the last row so that the final run of equal colour is flushed
    // too. flipH needs no handling here, since a single column mirrors onto itself.
    for (int row = 0; row <= h; ++row) {
      QRgb c = 0;
      if (row < h) {
        // Samples the source at the middle of each target row, in 64 bits against overflow. Five
        // source rows stretched over h = 8 give the source rows 0, 0, 1, 2, 2, 3, 4, 4.
        int sy = static_cast<int>((2LL * row + 1) * sh / (2LL * h));
        if (flipV) sy = sh - 1 - sy;
        c = src->pixel(0, std::clamp(sy, 0, sh - 1));
      }
      if (row == h || (row > 0 && c != runColor)) {
        p.fillRect(QRect(l, t + runStart, w, row - runStart), QColor::fromRgb(runColor));
        runStart = row;
      }
      runColor = c;
    }
    return;
  }
  QImage scaled = src->scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  if (flipH || flipV) scaled = std::move(scaled).mirrored(flipH, flipV);
  p.drawImage(QPoint(l, t), scaled);
}

// Replaces whatever image the pointer held with one a single pixel wide, the case StretchDraw
// paints as plain row fills.
void PaintBands(QImage* img, const TColor (&bands)[5]) {
  *img = QImage(1, 5, QImage::Format_RGB32);
  for (int y = 0; y < 5; ++y) img->setPixel(0, y, TColorToQColor(bands[y]).rgb());
}

}  // namespace

// ---- Arithmetic ---------------------------------------------------------------------------

RChromaScale ComputeChromaScale(std::int32_t Height, std::int32_t AveragePeakHeight) {
  RChromaScale s;
  // Leaves 14 pixels below ground level, enough for the second row of 11-pixel letters that Render
  // draws from Gnd + 2.
  s.Gnd = Height - 14;
  const double a = AveragePeakHeight < 1 ? 1.0 : double(AveragePeakHeight);
  // A peak of average height takes a fifth of the viewer. Height 100 and an average of 500 give a
  // scale of 0.04, a 20-pixel peak and a PeakSclRound of 25. Averages below 1 count as 1, which
  // avoids a division by zero.
  s.PeakScale = double(Height) / (5.0 * a);
  s.PeakSclRound = s.PeakScale > 0 ? RoundHalfEven(1.0 / s.PeakScale) : 0;
  return s;
}

RChromaPlace PlaceAtBase(const TVexAbstract& Vex, std::int32_t Value, std::int32_t Width) {
  RChromaPlace p;
  const std::int64_t half = std::max(Width, 0) / 2;
  const std::int64_t nrSamples = Vex.NrOfSamples();
  const std::int32_t nrBases = Vex.NrOfBases();
  std::int64_t start = 0;
  if (Value <= 0) {
    p.HideCursor = true;
    p.CursAtBase = 1;
    p.CursAtSmpl = Vex.Base2Smpl(1);
    // With base 1 at sample 20, Width 600 and Value 0, start is 20 - 300 = -280. SmplDeviation
    // becomes 280, the clamp at the end turns SampleStart into 1, and PlanChroma then draws sample
    // 20 at x = 299.
    start = p.CursAtSmpl - half - std::llabs(std::int64_t(Value)) * 12;
    if (start < 1)
      p.SmplDeviation = ClampCoord(-start);
    else if (start > nrSamples)
      start = nrSamples - half;
  } else if (Value <= nrBases) {
    p.CursAtBase = Value;
    p.CursAtSmpl = Vex.Base2Smpl(Value);
    start = p.CursAtSmpl - half;
    if (start < 1) {
      p.SmplDeviation = ClampCoord(-start);
      start = 1;
    } else if (start > nrSamples) {
      start = nrSamples - half;
    }
  } else {
    p.HideCursor = true;
    p.CursAtBase = nrBases;
    p.CursAtSmpl = Vex.Base2Smpl(nrBases);
    // Past the last base the window moves on without an upper limit. Once it starts beyond the
    // last sample, ComputeSampleWindow answers -1 and the viewer goes blank.
    start = p.CursAtSmpl - half + (std::int64_t(Value) - nrBases) * 12;
  }
  p.SampleStart = static_cast<std::int32_t>(std::clamp<std::int64_t>(start, 1, INT32_MAX));
  return p;
}

// Both ends are inclusive sample numbers counted from 1. Start 4800 with Width 600 and 5000
// samples gives 4800..5000. The sum is made in 64 bits because Value may be near INT32_MAX.
RSampleWindow ComputeSampleWindow(std::int32_t Value, std::int32_t Width,
                                  std::int32_t NrOfSamples) {
  RSampleWindow w;
  w.SampleStart = Value;
  w.SampleEnd = static_cast<std::int32_t>(
      std::min<std::int64_t>(std::int64_t(Value) + std::max(Width, 0), NrOfSamples));
  // -1 marks a window with nothing to show; DrawChroma and PlanChroma both treat a start below 1
  // as a blank picture.
  if (w.SampleStart > NrOfSamples) w.SampleStart = -1;
  return w;
}

// Moves the scale through the series ... 1/3, 1/2, 1, 2, 3 ... PeakSclRound is the multiplier from
// 1x upwards and the divisor below it. An automatic scale joins the series at its rounded
// neighbour: 0.04 with divisor 25 goes Up to 1/24 and down to 1/26.
bool StepPeakScale(bool Up, double& PeakScale, std::int32_t& PeakSclRound) {
  const double oldScale = PeakScale;
  const std::int32_t oldRound = PeakSclRound;
  if (PeakScale >= 1) {
    // Magnification: the step starts from the magnification shown (at least 1x), so that Up
    // never falls back to 1x from an automatic scale above 2.
    const std::int32_t base = std::max<std::int32_t>(1, RoundHalfEven(PeakScale));
    if (Up) {
      PeakSclRound = base >= INT32_MAX - 1 ? base : base + 1;
      PeakScale = PeakSclRound;
    } else if (base >= 2) {
      PeakSclRound = base - 1;
      PeakScale = PeakSclRound;
    } else {
      // Down from 1x crosses into reduction: base is 1, so the divisor becomes 2 and the scale
      // 0.5.
      PeakSclRound = base + 1;
      PeakScale = 1.0 / PeakSclRound;
    }
  } else {
    // Reduction: PeakSclRound is the divisor. Past divisor 1, Up goes on to 1x.
    const std::int32_t divisor = std::max<std::int32_t>(1, PeakSclRound);
    if (Up) {
      // Reached with an automatic scale such as 0.7, whose reciprocal 1.43 rounds to divisor 1. Up
      // then goes to exactly 1x instead of dividing by 0.
      if (divisor - 1 < 1) {
        PeakSclRound = 1;
        PeakScale = 1;
      } else {
        PeakSclRound = divisor - 1;
        PeakScale = 1.0 / PeakSclRound;
      }
    } else {
      PeakSclRound = divisor >= INT32_MAX - 1 ? divisor : divisor + 1;
      PeakScale = 1.0 / PeakSclRound;
    }
  }
  // False when the step hit the limit near INT32_MAX and nothing moved, so the caller can skip the
  // redraw.
  return PeakScale != oldScale || PeakSclRound != oldRound;
}

bool ChromaDrawable(const TVexAbstract* Vex) {
  return Vex && Vex->HasChroma() && Vex->NrOfSamples() > 1 && Vex->NrOfBases() > 1;
}

// The top row of the letters, with BasesAtProc as a percentage of the height: 20 at height 100
// gives row 20.
std::int32_t LetterRow(std::int32_t Height, std::int32_t BasesAtProc) {
  return RoundHalfEven(double(Height) * double(BasesAtProc) / 100.0);
}

// Turns samples, bases and view settings into shapes in image pixels, without painting. It returns
// a blank picture, carrying only the background and a few settings, when the sample is not
// drawable or the window starts below 1.
RChromaPicture PlanChroma(const TVexAbstract* Vex, const RChromaView& View,
                          const RChromaColors& Colors) {
  RChromaPicture pic;
  pic.Background = Colors.Background;
  pic.BadEnds = Colors.BadEnds;
  pic.Gnd = View.Gnd;
  pic.Dots = View.ShowAsDots;
  if (!ChromaDrawable(Vex) || View.SampleStart < 1) return pic;
  pic.Blank = false;
  const TVexAbstract& vex = *Vex;
  const std::int32_t first = View.SampleStart;
  const std::int32_t last = std::min(View.SampleEnd, vex.NrOfSamples());
  // Sample s is drawn at x = s + dx, one pixel per sample, so the first sample shown lands at x =
  // SmplDeviation. It is kept in 64 bits, and each sum is clamped when it becomes a coordinate.
  const std::int64_t dx = std::int64_t(View.SmplDeviation) - first;
  const std::int32_t letterRow = LetterRow(View.Height, View.BasesAtProc);
  // Quality bars grow upwards from the letters, so they are drawn only while the letters sit in
  // the top 40 percent above ground. With Gnd 86 the limit is 34.4, and a letter row of 20
  // qualifies.
  const double qvLimit = View.Gnd * 0.4;
  pic.LetterRow = letterRow;
  pic.LettersTwice = View.ShowBasesTwice;

  // Trimmed ends, each stopping 6 pixels short of its good base's peak.
  if (vex.GoodQVStart() > 1 && vex.GoodQVStaSmpl() > first) {
    pic.HasLeftShade = true;
    // May come out with Right at or before Left when the good part starts within 6 samples of the
    // window's start. Render skips such empty rectangles.
    pic.LeftShade = {ClampCoord(dx), 0, ClampCoord(vex.GoodQVStaSmpl() + dx - 6), View.Height};
  }
  if (vex.LastGoodBase() < vex.NrOfBases() && vex.GoodQVEndSmpl() <= View.SampleEnd) {
    pic.HasRightShade = true;
    pic.RightShade = {ClampCoord(vex.GoodQVEndSmpl() + dx + 6), 0,
                      ClampCoord(View.SampleEnd + dx + 6), View.Height};
  }

  if (View.CursorVisible && first <= View.CursAtSmpl && View.CursAtSmpl <= View.SampleEnd) {
    pic.HasCursor = true;
    const std::int32_t l = ClampCoord(View.CursAtSmpl + dx - 1);
    pic.Cursor = {l, letterRow + 12, l + View.CellWidth - 2, View.Gnd + 18};
  }

  // The order A, C, G, T must match the indexes of ShowTrace and the choice of sample channel
  // inside the loop.
  const TColor traceColors[4] = {Colors.A, Colors.C, Colors.G, Colors.T};
  for (int t = 0; t < 4; ++t) {
    if (!View.ShowTrace[t]) continue;
    RChromaTrace tr;
    tr.Color = traceColors[t];
    tr.Points.reserve(last >= first ? std::size_t(last - first + 1) : 0);
    for (std::int32_t s = first; s <= last; ++s) {
      const RSample smp = vex.getSample(s);
      const std::uint16_t v = t == 0   ? smp.SampleA
                              : t == 1 ? smp.SampleC
                              : t == 2 ? smp.SampleG
                                       : smp.SampleT;
      // Rows grow downwards, so the height is subtracted from ground: a value of 500 at scale 0.04
      // with Gnd 86 gives y = 66. The clamp keeps strongly magnified peaks within a 16-bit range.
      const double h = std::nearbyint(double(v) * View.PeakScale);
      const double y = std::clamp(double(View.Gnd) - h, -32768.0, 32767.0);
      tr.Points.emplace_back(ClampCoord(s + dx), static_cast<std::int32_t>(y));
    }
    pic.Traces.push_back(std::move(tr));
  }

  const bool qvBars = View.ShowQV && View.QVExist && letterRow < qvLimit;
  for (std::int32_t s = first; s <= last; ++s) {
    // A result of 0 means that no base has its peak at this sample, so only peak samples get a
    // letter.
    const std::int32_t b = vex.Sample2BaseI(s);
    if (b == 0) continue;
    char letter = vex.getBase(b);
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    if (letter == 0) continue;
    RChromaBaseMark m;
    m.X = ClampCoord(s + dx - 2);
    m.Letter = letter;
    m.Color = LetterColorOf(letter, Colors);
    if (qvBars) {
      m.HasQV = true;
      // The bar's top rises one pixel for every 3 units of quality. With letterRow 20, quality 30
      // fills rows 8 to 15, and quality 6 gives top and bottom 16, an empty bar that StretchDraw
      // drops.
      m.QV = {m.X + 1, letterRow - 2 - vex.getBaseQV(b) / 3, m.X + View.CellWidth, letterRow - 4};
    }
    pic.Marks.push_back(m);
  }
  return pic;
}

// ---- The peak spin --------------------------------------------------------------------------

TPeakSpin::TPeakSpin(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("UpDown"));
  setFocusPolicy(Qt::StrongFocus);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  FUp = new QToolButton(this);
  FDown = new QToolButton(this);
  FUp->setObjectName(QStringLiteral("UpDownUp"));
  FDown->setObjectName(QStringLiteral("UpDownDown"));
  for (QToolButton* b : {FUp, FDown}) {
    b->setAutoRepeat(true);
    // The buttons never take the focus, so it stays on the spin itself, whose keyPressEvent
    // handles the Up and Down keys.
    b->setFocusPolicy(Qt::NoFocus);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    lay->addWidget(b);
  }
  FUp->setArrowType(Qt::UpArrow);
  FDown->setArrowType(Qt::DownArrow);
  connect(FUp, &QToolButton::clicked, this, [this] { emit stepped(true); });
  connect(FDown, &QToolButton::clicked, this, [this] { emit stepped(false); });
  resize(17, 34);
}

void TPeakSpin::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Up) {
    emit stepped(true);
    return;
  }
  if (event->key() == Qt::Key_Down) {
    emit stepped(false);
    return;
  }
  QWidget::keyPressEvent(event);
}

// While hints are off the tooltip event is ignored here, because QWidget::event would show the
// tip.
bool TPeakSpin::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip && !FShowHint) {
    event->ignore();
    return true;
  }
  return QWidget::event(event);
}

// ---- The viewer -------------------------------------------------------------------------------

QFont TChromaDisplay::LetterFont() {
  QFont f(QStringLiteral("DejaVu Sans"));
  // Sized in pixels rather than points, because the letter cell, the ground margin and the bars
  // are all laid out in pixels.
  f.setPixelSize(11);
  f.setStyleStrategy(QFont::NoAntialias);
  return f;
}

TChromaDisplay::TChromaDisplay(QWidget* parent) : QWidget(parent), FFont(LetterFont()) {
  // Tells Qt not to erase the background first, so paintEvent must cover the whole exposed
  // rectangle in each of its branches.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Reads the shared bitmap once. A viewer made before a usable bitmap is set starts with its
  // cursor off, until SetCursorVisible(true) is called.
  FCursorWanted = FCursorVisib = UsableBitmap(gCursorBmp);
  FUpDown = new TPeakSpin(this);
  FUpDown->hide();
  FUpDown->move(-1, 1);
  FUpDown->setToolTip(QStringLiteral("Peak height (resize the peaks vertically)"));
  connect(FUpDown, &TPeakSpin::stepped, this, [this](bool up) { PeakSpinChanging(up); });
  const QFontMetrics fm(FFont);
  FCellSize = QSize(fm.horizontalAdvance(QLatin1Char('A')) + 1, fm.height() - 2);
  SetupImage();
  Clear();
}

TChromaDisplay::~TChromaDisplay() {
  if (ReleaseVexOnExit) VexRelease();
}

void TChromaDisplay::SetCursor(QImage* Value) {
  gCursorBmp = Value;
}
void TChromaDisplay::SetQvBitmap(QImage* Value) {
  gQvBmp = Value;
}
QImage* TChromaDisplay::CursorBitmap() {
  return gCursorBmp;
}
QImage* TChromaDisplay::QvBitmap() {
  return gQvBmp;
}

// Repaints the image already registered with SetCursor and creates none, so without a registered
// image it does nothing.
void TChromaDisplay::CreateCursorBitmap() {
  if (gCursorBmp) PaintBands(gCursorBmp, {0x0000FF, 0x0000FF, 0x0000E0, 0x0000D0, 0x0000C0});
}

void TChromaDisplay::CreateQvBitmap() {
  if (gQvBmp) PaintBands(gQvBmp, {0x00FF00, 0x00FF00, 0x00E000, 0x00D000, 0x00C000});
}

// Shows Obj from base 1 at the automatic scale, dropping any scale set with the spin. Passing the
// current sample again is allowed and does not delete it; ResetView relies on that. A sample that
// cannot be drawn is still kept, with a blank picture.
void TChromaDisplay::VexAssign(TVexObj* Obj, bool ReleaseOnExit) {
  // A sample this viewer owned is not left behind when another takes its place.
  if (FVex && FVex != Obj && ReleaseVexOnExit) delete FVex;
  // Changed only after the test above, which needs the flag that belonged to the previous sample.
  ReleaseVexOnExit = ReleaseOnExit;
  FVex = Obj;
  if (!VexReady()) {
    Clear();
    return;
  }
  // The scale comes first because placing the view draws with it. The base is placed last because
  // lowering the scroll bar's maximum can move its value, and the resulting ScrollBarChange would
  // otherwise decide the position.
  ComputeScale();
  SetScrollBar();
  SetCursAtBase(1);
}

// Switches to the passive state directly instead of through SetIsActive.
void TChromaDisplay::ResetView() {
  FActive = false;
  ApplyBackground();
  FShowHint = true;
  FUpDown->SetShowHint(true);
  FPeakSpnBox = true;
  FUpDown->hide();
  VexAssign(FVex, ReleaseVexOnExit);
}

void TChromaDisplay::VexRelease() {
  delete FVex;
  FVex = nullptr;
  Clear();
}

bool TChromaDisplay::VexReady() const {
  return ChromaDrawable(FVex);
}

std::string TChromaDisplay::GetVexFullName() const {
  return FVex ? FVex->ParentFileName : std::string();
}

// Only drops an image of the wrong size. EnsureImage allocates the new one when something is
// painted, so a resized viewer that stays off screen holds no pixels.
void TChromaDisplay::SetupImage() {
  if (FImage.size() == size()) return;
  FImage = QImage();
  FBlank = true;
}

// Makes FImage match the widget and hold real pixels, filling it when FBlank is set. Returns false
// for an empty widget or a failed allocation, and callers must not paint then. It changes the
// image although it is const, so that Picture can call it.
bool TChromaDisplay::EnsureImage() const {
  if (FImage.size() != size() || FImage.isNull()) {
    if (size().isEmpty()) {
      FImage = QImage();
      return false;
    }
    FImage = QImage(size(), QImage::Format_RGB32);  // null when it cannot be allocated
    if (FImage.isNull()) return false;
    // A fresh QImage has undefined contents, so it has to be filled below.
    FBlank = true;
  }
  if (FBlank) {
    FImage.fill(TColorToQColor(FBlankColor));
    FBlank = false;
  }
  return true;
}

const QImage& TChromaDisplay::Picture() const {
  EnsureImage();
  return FImage;
}

void TChromaDisplay::Clear() {
  FBlank = true;
  FBlankColor = ColorBckgrnd;
  // An off-screen viewer is painted when it comes into view; asking for it now would put it
  // on Qt's list of widgets to paint, which Qt compares with all their siblings.
  if (FVisible) update();
}

// Also discards the current picture, so a placement or a redraw has to follow.
void TChromaDisplay::ComputeScale() {
  SetupImage();
  Clear();
  const RChromaScale s = ComputeChromaScale(height(), FVex ? FVex->AveragePeakHeight() : 1);
  FGnd = s.Gnd;
  FPeakScale = s.PeakScale;
  FPeakSclRound = s.PeakSclRound;
}

// Redraws the same window of samples after a setting changed. If the sample now has fewer bases
// than the cursor's position, the view is placed at the last base, which draws as well.
void TChromaDisplay::RepaintChroma() {
  if (!VexReady()) return;
  if (FCursAtBase > FVex->NrOfBases())
    SetCursAtBase(FVex->NrOfBases());
  else
    DrawChroma();
}

void TChromaDisplay::DrawChroma() {
  if (!FVisible) return;  // off-screen viewers keep their last picture
  if (!VexReady() || FSampleStart < 1) {
    Clear();
    return;
  }
  RChromaView v;
  v.Width = width();
  v.Height = height();
  v.Gnd = FGnd;
  v.SampleStart = FSampleStart;
  v.SampleEnd = FSampleEnd;
  v.SmplDeviation = SmplDeviationValue;
  v.CursAtSmpl = FCursAtSmpl;
  v.PeakScale = FPeakScale;
  v.CellWidth = FCellSize.width();
  v.BasesAtProc = FBasesAtProc;
  for (int i = 0; i < 4; ++i) v.ShowTrace[i] = FShowTrace[i];
  v.ShowAsDots = FShowDots;
  v.CursorVisible = FCursorVisib;
  v.ShowQV = FShowQV;
  v.ShowBasesTwice = FBasesTwice;
  v.QVExist = FVex->QVExist();
  RChromaColors c;
  c.A = FTraceColA;
  c.C = FTraceColC;
  c.G = FTraceColG;
  c.T = FTraceColT;
  c.N = FTraceColN;
  c.Background = ColorBckgrnd;
  c.BadEnds = FBadEndsClr;
  Render(PlanChroma(FVex, v, c));
  update();
}

// Paints in the order shades, cursor, traces, letters and bars, so that later items stay visible
// over earlier ones.
void TChromaDisplay::Render(const RChromaPicture& pic) {
  if (pic.Blank) {
    FBlankColor = pic.Background;
    FBlank = true;
    return;
  }
  // If no image can be had, FBlank stays false with a null FImage, the state for which paintEvent
  // has its own branch.
  FBlank = false;  // filled below
  if (!EnsureImage()) return;
  FImage.fill(TColorToQColor(pic.Background));
  QPainter p(&FImage);
  const QColor badEnds = TColorToQColor(pic.BadEnds);
  for (const auto& [has, r] :
       {std::pair{pic.HasLeftShade, pic.LeftShade}, std::pair{pic.HasRightShade, pic.RightShade}})
    if (has && r.Right > r.Left && r.Bottom > r.Top)
      p.fillRect(QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top), badEnds);
  if (pic.HasCursor) StretchDraw(p, gCursorBmp, pic.Cursor);

  const int w = FImage.width(), h = FImage.height();
  for (const RChromaTrace& tr : pic.Traces) {
    const QColor col = TColorToQColor(tr.Color);
    if (pic.Dots) {
      const QRgb rgb = col.rgb();
      // setPixel needs coordinates inside the image, unlike the painter, which clips; points left
      // of the view or above it are common.
      for (const auto& [x, y] : tr.Points)
        if (x >= 0 && x < w && y >= 0 && y < h) FImage.setPixel(x, y, rgb);
      continue;
    }
    QPolygonF line;
    line.reserve(qsizetype(tr.Points.size()) + 1);
    line << QPointF(0.5, pic.Gnd + 0.5);  // the pen starts at the left edge, at ground level
    // The half-pixel shift puts the points on pixel centres, where antialiased lines come out
    // sharpest.
    for (const auto& [x, y] : tr.Points) line << QPointF(x + 0.5, y + 0.5);
    p.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(col);
    pen.setWidth(1);
    pen.setCosmetic(true);
    p.setPen(pen);
    p.drawPolyline(line);
  }

  p.setRenderHint(QPainter::Antialiasing, false);
  p.setFont(FFont);
  // drawText takes the baseline, while LetterRow is the top of the letters, so the ascent is
  // added.
  const int ascent = QFontMetrics(FFont).ascent();
  for (const RChromaBaseMark& m : pic.Marks) {
    p.setPen(TColorToQColor(m.Color));
    const QString letter(QLatin1Char(m.Letter));
    p.drawText(m.X, pic.LetterRow + ascent, letter);
    if (pic.LettersTwice) p.drawText(m.X, pic.Gnd + 2 + ascent, letter);
    if (m.HasQV) StretchDraw(p, gQvBmp, m.QV);
  }
}

// Writes straight into the picture, so the name lasts only until the next redraw.
void TChromaDisplay::ShowSampleName() {
  if (!FVex || !EnsureImage()) return;
  QPainter p(&FImage);
  QFont f = FFont;
  f.setStyleStrategy(QFont::PreferAntialias);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  p.setFont(f);
  p.setPen(QColor(0, 0, 127));
  p.drawText(20, 1 + QFontMetrics(f).ascent(),
             QString::fromStdString("Sample: " + FVex->ScreenName()));
  p.end();
  update();
}

void TChromaDisplay::CopyToClipBoard() {
  if (auto* cb = QGuiApplication::clipboard()) cb->setImage(Picture());
}

void TChromaDisplay::PeakSpinChanging(bool Up) {
  if (!StepPeakScale(Up, FPeakScale, FPeakSclRound)) return;
  // The traces are redrawn first, which also wipes the previous scale text; the new text then goes
  // on top and lasts until the next redraw.
  RepaintChroma();
  if (EnsureImage()) {
    QPainter p(&FImage);
    p.setFont(FFont);
    p.setPen(QColor(0, 0, 128));
    p.drawText(20, 8 + QFontMetrics(FFont).ascent(),
               QString::fromStdString("Scale " + FloatToDotText(FPeakScale, 3) + "x"));
  }
  FUpDown->SetShowHint(false);
  update();
}

// Keeps the caller's wish apart from FCursorOutside, so a cursor hidden by scrolling past the ends
// returns when a real base is placed. It does not redraw; the next draw shows the change.
void TChromaDisplay::SetCursorVisible(bool Value) {
  FCursorWanted = Value && UsableBitmap(gCursorBmp);
  FCursorVisib = FCursorWanted && !FCursorOutside;
}

// Only drops the old connection. SetScrollBar, which VexAssign calls, sets the range of the new
// bar and connects it.
void TChromaDisplay::SetScrlBar(QScrollBar* Value) {
  if (FScrlConn) disconnect(FScrlConn);
  FScrlConn = {};
  FScrlBar = Value;
}

void TChromaDisplay::SetScrollBar() {
  if (!FScrlBar || !VexReady()) return;
  // Leaves 30 pixels of space after the last sample: 5000 samples at width 600 give a maximum of
  // 4430, from where 570 samples remain. Short traces get at least 10.
  FScrlBar->setMaximum(std::max(FVex->NrOfSamples() - width() + 30, 10));
  if (!FScrlConn)
    FScrlConn = connect(FScrlBar.data(), &QScrollBar::valueChanged, this,
                        [this](int pos) { ScrollBarChange(pos); });
}

void TChromaDisplay::ScrollBarChange(int Position) {
  SetSampleStart(Position);
}

// Like the setters that follow, stores the value even when the viewer is off screen; the redraw
// then waits for SetScrnVisible(true).
void TChromaDisplay::SetTraceColorC(TColor Value) {
  FTraceColC = ColorToRGB(Value);
  RepaintChroma();
}
void TChromaDisplay::SetTraceColorG(TColor Value) {
  FTraceColG = ColorToRGB(Value);
  RepaintChroma();
}
void TChromaDisplay::SetTraceColorA(TColor Value) {
  FTraceColA = ColorToRGB(Value);
  RepaintChroma();
}
void TChromaDisplay::SetTraceColorT(TColor Value) {
  FTraceColT = ColorToRGB(Value);
  RepaintChroma();
}
void TChromaDisplay::SetTraceColorN(TColor Value) {
  FTraceColN = ColorToRGB(Value);
  RepaintChroma();
}
void TChromaDisplay::SetShowTraceA(bool Value) {
  FShowTrace[0] = Value;
  RepaintChroma();
}
void TChromaDisplay::SetShowTraceC(bool Value) {
  FShowTrace[1] = Value;
  RepaintChroma();
}
void TChromaDisplay::SetShowTraceG(bool Value) {
  FShowTrace[2] = Value;
  RepaintChroma();
}
void TChromaDisplay::SetShowTraceT(bool Value) {
  FShowTrace[3] = Value;
  RepaintChroma();
}
void TChromaDisplay::SetShowAsDots(bool Value) {
  FShowDots = Value;
  RepaintChroma();
}

// Only selects the colour; the picture changes when the caller redraws or clears.
void TChromaDisplay::ApplyBackground() {
  ColorBckgrnd = FActive ? FColorActiveBkg : FColorPasiveBkg;
}

void TChromaDisplay::SetColorPasiveBkg(TColor Value) {
  FColorPasiveBkg = ColorToRGB(Value);
  ApplyBackground();
  RepaintChroma();
}

void TChromaDisplay::SetColorActiveBkg(TColor Value) {
  FColorActiveBkg = ColorToRGB(Value);
  ApplyBackground();
  RepaintChroma();
}

void TChromaDisplay::SetColorBadEnds(TColor Value) {
  FBadEndsClr = ColorToRGB(Value);
  RepaintChroma();
}

void TChromaDisplay::SetCursAtBase(std::int32_t Value) {
  if (!VexReady()) return;
  FPlacedByBase = true;
  // Keeps the value as given, even outside the bases, so that Replace can repeat the same
  // placement at another width.
  FPlaceValue = Value;
  const RChromaPlace p = PlaceAtBase(*FVex, Value, width());
  SmplDeviationValue = p.SmplDeviation;
  FCursorOutside = p.HideCursor;
  FCursorVisib = FCursorWanted && !FCursorOutside;
  FCursAtBase = p.CursAtBase;
  FCursAtSmpl = p.CursAtSmpl;
  // Comes last because it draws, using the cursor and deviation fields set above.
  ApplySampleStart(p.SampleStart);
}

void TChromaDisplay::SetSampleStart(std::int32_t Value) {
  if (!VexReady()) return;
  FPlacedByBase = false;
  FPlaceValue = Value;
  ApplySampleStart(Value);
}

// Uses FVex unchecked, so callers must test VexReady first, as both do.
void TChromaDisplay::ApplySampleStart(std::int32_t Value) {
  const RSampleWindow w = ComputeSampleWindow(Value, width(), FVex->NrOfSamples());
  FSampleStart = w.SampleStart;
  FSampleEnd = w.SampleEnd;
  DrawChroma();
}

void TChromaDisplay::Replace() {
  if (FPlacedByBase)
    SetCursAtBase(FPlaceValue);
  else
    SetSampleStart(FPlaceValue);
}

void TChromaDisplay::SetShowPeakSpnBox(bool Value) {
  FPeakSpnBox = Value;
  FUpDown->setVisible(Value);
}

void TChromaDisplay::SetBasesAt(std::int32_t Value) {
  FBasesAtProc = Value;
  RepaintChroma();
}

// Moves the bottom edge and keeps the top: with y() at 100, a Value of 250 asks for a height of
// 150.
void TChromaDisplay::SetBottom(int Value) {
  SetWidgetHeight(this, Value - y());
}

void TChromaDisplay::SetIsActive(bool Value) {
  // Repeating the current state neither redraws nor calls OnChromactivate again.
  if (Value == FActive) return;
  FActive = Value;
  ApplyBackground();
  RepaintChroma();
  FUpDown->setVisible(Value && FPeakSpnBox);
  if (FUpDown->isVisible()) FUpDown->update();
  // Called last, when the colours and the spin already show the new state, and only on activation.
  if (Value && OnChromactivate) OnChromactivate(this);
}

void TChromaDisplay::SetScrnVisible(bool Value) {
  // Must be set before the redraw, since DrawChroma returns at once while it is false.
  FVisible = Value;
  RepaintChroma();
}

void TChromaDisplay::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  const QRect r = event->rect();
  if (FBlank)
    p.fillRect(r, TColorToQColor(FBlankColor));
  else if (FImage.isNull())
    p.fillRect(r, TColorToQColor(Color()));  // the picture could not be allocated
  else
    p.drawImage(r.topLeft(), FImage, r);
}

void TChromaDisplay::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (VexReady()) {
    // Recomputes the automatic scale for the new height, which replaces a scale chosen with the
    // spin.
    ComputeScale();
    // The window of samples depends on the width: placed again as it was last placed, the
    // traces fill the new width and the cursor's base stays in the middle.
    Replace();
  } else {
    SetupImage();
    Clear();
  }
}

void TChromaDisplay::mousePressEvent(QMouseEvent* event) {
  // Gives the spin the keyboard, so after a click on the traces the Up and Down keys change the
  // peak height.
  if (FUpDown->isVisible()) FUpDown->setFocus(Qt::MouseFocusReason);
  QWidget::mousePressEvent(event);
  if (OnMouseDown) {
    // The handler may free this viewer (a folder change frees all of them).
    const QPointer<TChromaDisplay> self(this);
    const QPoint pos = event->position().toPoint();
    OnMouseDown(this, event->button(), event->modifiers(), pos.x(), pos.y());
    if (!self) return;
  }
  // Allows the tooltip again after leaveEvent turned it off.
  FShowHint = true;
}

void TChromaDisplay::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  if (OnMouseUp) {
    const QPoint pos = event->position().toPoint();
    OnMouseUp(this, event->button(), event->modifiers(), pos.x(), pos.y());
  }
}

void TChromaDisplay::leaveEvent(QEvent* event) {
  FShowHint = false;
  QWidget::leaveEvent(event);
}

bool TChromaDisplay::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip && !FShowHint) {
    event->ignore();
    return true;
  }
  return QWidget::event(event);
}

}  // namespace vexil
