#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <memory>
#include <random>

#include "BrowserTestUtil.h"
#include "ChromaViewer.h"

namespace vexil {
namespace {

using testing::CountRgb;
using testing::IsRgb;
using testing::MakeSynthVex;
using testing::RSynthShape;
using testing::TTestVex;

// A 400 x 100 viewer owning a synthetic sample: first peak at 10, one base per 12 samples.
struct Viewer {
  std::unique_ptr<TChromaDisplay> d = std::make_unique<TChromaDisplay>();
  TTestVex* vex;
  explicit Viewer(const RSynthShape& shape = {}, int w = 400, int h = 100) {
    d->resize(w, h);
    vex = MakeSynthVex(shape);
    d->VexAssign(vex, true);
  }
  const QImage& img() const { return d->Picture(); }
  // The viewer with every trace off, so letters and bars stand alone.
  void TracesOff() {
    d->SetShowTraceA(false);
    d->SetShowTraceC(false);
    d->SetShowTraceG(false);
    d->SetShowTraceT(false);
  }
};

bool AllBackground(const QImage& img, const QColor& bg) {
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (QColor(img.pixel(x, y)) != bg) return false;
  return true;
}

// ---- Arithmetic without a widget ----

TEST(ChromaArithmetic, ScaleAndLetterRow) {
  const RChromaScale s = ComputeChromaScale(100, 25);
  EXPECT_EQ(s.Gnd, 86);
  EXPECT_DOUBLE_EQ(s.PeakScale, 0.8);
  EXPECT_EQ(s.PeakSclRound, 1);
  const RChromaScale z = ComputeChromaScale(100, 0);  // an average below 1 counts as 1
  EXPECT_DOUBLE_EQ(z.PeakScale, 20.0);
  EXPECT_EQ(z.PeakSclRound, 0);
  EXPECT_EQ(ComputeChromaScale(100, 400).PeakSclRound, 20);
  EXPECT_EQ(ComputeChromaScale(0, 400).PeakSclRound, 0);  // no division by zero
  EXPECT_EQ(LetterRow(100, 25), 25);
  EXPECT_EQ(LetterRow(50, 25), 12);  // 12.5: halves to even
  EXPECT_EQ(LetterRow(30, 25), 8);   // 7.5
}

TEST(ChromaArithmetic, PlaceAtBase) {
  std::unique_ptr<TTestVex> v(MakeSynthVex());  // 40 bases, peaks 10, 22, ..., 478; 488 samples
  RChromaPlace p = PlaceAtBase(*v, 1, 400);
  EXPECT_EQ(p.SmplDeviation, 190);
  EXPECT_EQ(p.SampleStart, 1);
  EXPECT_EQ(p.CursAtSmpl, 10);
  EXPECT_FALSE(p.HideCursor);
  // Below the first base: 12 pixels further right per base, the cursor hidden.
  const RChromaPlace p0 = PlaceAtBase(*v, 0, 400), pm2 = PlaceAtBase(*v, -2, 400);
  EXPECT_TRUE(p0.HideCursor);
  EXPECT_EQ(p0.CursAtBase, 1);
  EXPECT_EQ(pm2.SmplDeviation - p0.SmplDeviation, 24);
  // Beyond the last base: 12 samples later per base, no bound.
  const RChromaPlace last = PlaceAtBase(*v, 40, 400), beyond = PlaceAtBase(*v, 45, 400);
  EXPECT_TRUE(beyond.HideCursor);
  EXPECT_EQ(beyond.CursAtBase, 40);
  EXPECT_EQ(beyond.SampleStart - last.SampleStart, 60);
  // Extreme values stay finite.
  EXPECT_GE(PlaceAtBase(*v, INT32_MIN, 400).SmplDeviation, 0);
  EXPECT_GT(PlaceAtBase(*v, INT32_MAX, 400).SampleStart, 0);

  const RSampleWindow w = ComputeSampleWindow(1, 400, 488);
  EXPECT_EQ(w.SampleEnd, 401);  // Width + 1 samples
  EXPECT_EQ(ComputeSampleWindow(300, 400, 488).SampleEnd, 488);
  EXPECT_EQ(ComputeSampleWindow(489, 400, 488).SampleStart, -1);
}

TEST(ChromaArithmetic, PeakSpinSteps) {
  struct Case {
    bool up;
    double scale;
    int round;
    double newScale;
    int newRound;
  };
  const Case cases[] = {
      {false, 1.0, 1, 0.5, 2},  // 1x -> 1/2x
      {true, 0.5, 2, 1.0, 1},   // and back
      {true, 1.0, 1, 2.0, 2},
      {false, 2.0, 2, 1.0, 1},
      {false, 0.25, 4, 0.2, 5},
      {true, 0.25, 4, 1.0 / 3, 3},
      {true, 0.8, 1, 1.0, 1},  // divisor 1: Up goes on to 1x, never to
                               // 0 or below
      {true, 3.7, 0, 5.0, 5},  // automatic scale above 2: Up magnifies
      {false, 3.7, 0, 3.0, 3},
  };
  for (const Case& c : cases) {
    double s = c.scale;
    int r = c.round;
    EXPECT_TRUE(StepPeakScale(c.up, s, r));
    EXPECT_DOUBLE_EQ(s, c.newScale) << c.up << " " << c.scale;
    EXPECT_EQ(r, c.newRound) << c.up << " " << c.scale;
  }
  // Any sequence of steps from any automatic scale keeps the scale positive; Up never shrinks.
  std::mt19937 rng(7);
  for (int run = 0; run < 200; ++run) {
    const RChromaScale a = ComputeChromaScale(20 + int(rng() % 300), int(rng() % 3000));
    double s = a.PeakScale;
    int r = a.PeakSclRound;
    for (int i = 0; i < 40; ++i) {
      const bool up = rng() % 2;
      const double before = s;
      StepPeakScale(up, s, r);
      ASSERT_GT(s, 0);
      if (up) {
        ASSERT_GT(s, before);
      } else {
        ASSERT_LT(s, before);
      }
    }
  }
}

TEST(ChromaArithmetic, PlanHoldsLettersBarsAndShades) {
  RSynthShape shape;
  shape.Bases = "acgtNn-ACGT";
  shape.TrimLeft = 2;
  shape.TrimRight = 2;
  std::unique_ptr<TTestVex> v(MakeSynthVex(shape));
  const RChromaPlace place = PlaceAtBase(*v, 1, 400);
  RChromaView view;
  view.Width = 400;
  view.Height = 100;
  view.Gnd = 86;
  view.SmplDeviation = place.SmplDeviation;
  const RSampleWindow w = ComputeSampleWindow(place.SampleStart, 400, v->NrOfSamples());
  view.SampleStart = w.SampleStart;
  view.SampleEnd = w.SampleEnd;
  view.CursAtSmpl = place.CursAtSmpl;
  view.QVExist = true;
  RChromaColors colors;
  const RChromaPicture pic = PlanChroma(v.get(), view, colors);
  ASSERT_FALSE(pic.Blank);
  ASSERT_EQ(pic.Marks.size(), 11u);
  EXPECT_EQ(pic.Marks[0].Letter, 'A');
  EXPECT_EQ(pic.Marks[0].X, 197);
  EXPECT_EQ(pic.Marks[0].Color, colors.A);
  EXPECT_EQ(pic.Marks[4].Color, colors.N);
  EXPECT_EQ(pic.Marks[6].Letter, '-');
  EXPECT_EQ(pic.Marks[6].Color, colors.N);
  EXPECT_EQ(pic.Marks[0].QV.Top, 25 - 2 - 10);
  EXPECT_EQ(pic.Marks[0].QV.Bottom, 21);
  ASSERT_TRUE(pic.HasCursor);
  EXPECT_EQ(pic.Cursor.Left, 198);
  EXPECT_EQ(pic.Cursor.Top, 37);
  EXPECT_EQ(pic.Cursor.Bottom, 104);
  ASSERT_TRUE(pic.HasLeftShade);
  EXPECT_EQ(pic.LeftShade.Left, 189);
  EXPECT_EQ(pic.LeftShade.Right, 10 + 24 + 189 - 6);
  ASSERT_TRUE(pic.HasRightShade);
  // Both edges of the right shade carry the same offset as every other x.
  EXPECT_EQ(pic.RightShade.Left, 10 + 8 * 12 + 189 + 6);
  EXPECT_EQ(pic.RightShade.Right, v->NrOfSamples() + 189 + 6);
  ASSERT_EQ(pic.Traces.size(), 4u);
  EXPECT_EQ(pic.Traces[0].Points.front().first, 190);
  EXPECT_EQ(pic.Traces[0].Points.front().second, 86);
}

// ---- The widget ----

TEST(ChromaDisplay, Defaults) {
  TChromaDisplay d;
  EXPECT_EQ(d.CursAtBase(), -1);
  EXPECT_EQ(d.SampleStart(), -1);
  EXPECT_EQ(d.BasesAt(), 25);
  EXPECT_TRUE(d.ShowQV());
  EXPECT_TRUE(d.ShowPeakSpnBox());
  EXPECT_TRUE(d.ScrnVisible());
  EXPECT_TRUE(d.ShowBasesTwice());
  EXPECT_TRUE(d.ShowTraceA() && d.ShowTraceC() && d.ShowTraceG() && d.ShowTraceT());
  EXPECT_FALSE(d.ShowAsDots());
  EXPECT_FALSE(d.IsActive());
  EXPECT_TRUE(d.CursorVisible());  // the class cursor bitmap is set
  EXPECT_EQ(d.Vex(), nullptr);
  EXPECT_EQ(d.TraceColorC(), 16711680u);
  EXPECT_EQ(d.TraceColorG(), 0u);
  EXPECT_EQ(d.TraceColorA(), 32768u);
  EXPECT_EQ(d.TraceColorT(), 255u);
  EXPECT_EQ(d.TraceColorN(), 8421504u);
  EXPECT_EQ(d.ColorPasiveBkg(), 15461355u);
  EXPECT_EQ(d.ColorActiveBkg(), 14540508u);
  EXPECT_EQ(d.ColorBadEnds(), 11579568u);
  EXPECT_EQ(d.Color(), 12632256u);
  EXPECT_EQ(d.Tag(), 99);
  TPeakSpin* spin = d.findChild<TPeakSpin*>(QStringLiteral("UpDown"));
  ASSERT_NE(spin, nullptr);
  EXPECT_TRUE(spin->isHidden());
  EXPECT_EQ(spin->pos(), QPoint(-1, 1));
  EXPECT_EQ(spin->toolTip(), QStringLiteral("Peak height (resize the peaks vertically)"));
  EXPECT_EQ(spin->Min(), -1000);
  EXPECT_EQ(spin->Max(), 1000);
  EXPECT_EQ(spin->Tag(), 99);
  // A system colour is resolved when stored.
  d.SetTraceColorA(clBtnFace);
  EXPECT_EQ(d.TraceColorA(), 0xF0F0F0u);
}

TEST(ChromaDisplay, ClassBitmapsAreFiveBandGradients) {
  const QImage* c = TChromaDisplay::CursorBitmap();
  const QImage* q = TChromaDisplay::QvBitmap();
  ASSERT_TRUE(c && q);
  ASSERT_EQ(c->size(), QSize(1, 5));
  const int reds[5] = {255, 255, 224, 208, 192};
  for (int y = 0; y < 5; ++y) {
    EXPECT_EQ(QColor(c->pixel(0, y)), QColor(reds[y], 0, 0));
    EXPECT_EQ(QColor(q->pixel(0, y)), QColor(0, reds[y], 0));
  }
}

TEST(ChromaDisplay, CursorUnderTheFirstBase) {
  Viewer v;
  v.d->SetTraceColorT(clPurple);  // red belongs to the cursor alone here
  EXPECT_EQ(v.d->SmplDeviation(), 190);
  EXPECT_EQ(v.d->SampleStart(), 1);
  EXPECT_EQ(v.d->CursAtBase(), 1);
  EXPECT_EQ(v.d->Gnd(), 86);
  EXPECT_TRUE(IsRgb(v.img(), 198, 40, 255, 0, 0));  // top band
  EXPECT_TRUE(IsRgb(v.img(), 198, 99, 192, 0, 0));  // bottom band, clipped at the edge
  EXPECT_FALSE(IsRgb(v.img(), 197, 40, 255, 0, 0));
  const int cw = v.d->CellSize().width();
  EXPECT_TRUE(IsRgb(v.img(), 198 + cw - 3, 40, 255, 0, 0));
  EXPECT_FALSE(IsRgb(v.img(), 198 + cw - 2, 40, 255, 0, 0));
  EXPECT_FALSE(IsRgb(v.img(), 198, 36, 255, 0, 0));  // starts 12 rows under the letter row
  // In lines mode a ground-level segment runs in from the left edge.
  EXPECT_TRUE(IsRgb(v.img(), 5, 86, 128, 0, 128));
}

// A base beyond either end hides the cursor; placing a base inside shows it again. Only a
// cursor switched off on purpose stays off.
TEST(ChromaDisplay, CursorHiddenBeyondTheEndsComesBackInside) {
  for (int base : {0, -3, 45}) {
    Viewer w;
    w.d->SetTraceColorT(clPurple);
    w.d->SetCursAtBase(base);
    EXPECT_FALSE(w.d->CursorVisible()) << base;
    EXPECT_EQ(CountRgb(w.img(), 255, 0, 0) + CountRgb(w.img(), 192, 0, 0), 0) << base;
    w.d->SetCursAtBase(5);  // back inside the bases
    EXPECT_TRUE(w.d->CursorVisible()) << base;
    EXPECT_GT(CountRgb(w.img(), 255, 0, 0), 0) << base;
    // The window still moves 12 samples per base beyond the end.
    w.d->SetCursAtBase(w.d->Vex()->NrOfBases());
    const std::int32_t atLast = w.d->SampleStart();
    w.d->SetCursAtBase(w.d->Vex()->NrOfBases() + 2);
    EXPECT_EQ(w.d->SampleStart(), atLast + 24) << base;
    EXPECT_FALSE(w.d->CursorVisible()) << base;
  }
  Viewer off;
  off.d->SetTraceColorT(clPurple);
  off.d->SetCursorVisible(false);
  off.d->SetCursAtBase(45);
  off.d->SetCursAtBase(5);
  EXPECT_FALSE(off.d->CursorVisible());
  EXPECT_EQ(CountRgb(off.img(), 255, 0, 0), 0);
  off.d->SetCursorVisible(true);
  off.d->SetCursAtBase(5);
  EXPECT_GT(CountRgb(off.img(), 255, 0, 0), 0);
}

TEST(ChromaDisplay, ShiftBeforeTheFirstBaseAndAfterTheLast) {
  Viewer v;
  v.d->SetCursAtBase(0);
  const int dev0 = v.d->SmplDeviation();
  v.d->SetCursAtBase(-2);
  EXPECT_EQ(v.d->SmplDeviation() - dev0, 24);
  v.d->SetShowAsDots(true);
  // The first sample now lies at SmplDeviation: nothing of a trace left of it.
  const int x0 = v.d->SmplDeviation();
  EXPECT_TRUE(IsRgb(v.img(), x0, 86, 255, 0, 0));  // T, drawn last, at ground level
  EXPECT_EQ(CountRgb(v.img(), 255, 0, 0, 0, 0, x0, 100), 0);

  v.d->SetCursAtBase(40);
  const int startLast = v.d->SampleStart();
  v.d->SetCursAtBase(45);
  EXPECT_EQ(v.d->SampleStart() - startLast, 60);
  EXPECT_EQ(v.d->CursAtBase(), 40);

  // Beyond the end of a short trace the window is empty: background only.
  RSynthShape shortShape;
  shortShape.Bases = "ACGTA";
  Viewer s(shortShape);
  s.d->SetCursAtBase(5 + 40);
  EXPECT_EQ(s.d->SampleStart(), -1);
  EXPECT_TRUE(AllBackground(s.img(), QColor(235, 235, 235)));
}

TEST(ChromaDisplay, DotsModeOnePixelPerColumn) {
  Viewer v;
  v.d->SetShowBasesTwice(false);
  v.d->RepaintChroma();
  v.d->SetShowTraceC(false);
  v.d->SetShowTraceG(false);
  v.d->SetShowTraceT(false);
  v.d->SetShowAsDots(true);
  const QImage& img = v.img();
  const int letterTop = 25, letterBottom = 25 + v.d->CellSize().height() + 2;
  int columnsWithDot = 0;
  for (int x = 0; x < img.width(); ++x) {
    const int n = CountRgb(img, 0, 128, 0, x, 0, x + 1, letterTop) +
                  CountRgb(img, 0, 128, 0, x, letterBottom, x + 1, 100);
    EXPECT_LE(n, 1) << x;
    columnsWithDot += n;
  }
  EXPECT_GT(columnsWithDot, 150);
  EXPECT_EQ(CountRgb(img, 0, 128, 0, 0, 0, 190, 100), 0);  // the first sample is at x = 190
}

TEST(ChromaDisplay, TraceSwitchesAndColours) {
  Viewer v;
  v.d->SetShowBasesTwice(false);
  v.d->RepaintChroma();
  const QColor bg(235, 235, 235);
  // Peaks lie between the letters and the ground; each trace shows in its colour.
  auto count = [&](const QColor& c) { return testing::CountBlend(v.img(), c, bg, 0, 40, 400, 85); };
  EXPECT_GT(count(QColor(0, 128, 0)), 20);
  EXPECT_GT(count(QColor(0, 0, 255)), 20);
  EXPECT_GT(count(QColor(0, 0, 0)), 20);
  EXPECT_GT(count(QColor(255, 0, 0)), 20);
  v.d->SetShowTraceA(false);
  EXPECT_EQ(count(QColor(0, 128, 0)), 0);
  v.d->SetShowTraceA(true);
  v.d->SetTraceColorA(0x00C000);  // the browser's A colour: RGB(0,192,0)
  EXPECT_GT(count(QColor(0, 192, 0)), 20);
  EXPECT_EQ(count(QColor(0, 128, 0)), 0);
}

TEST(ChromaDisplay, LetterColoursAndCase) {
  RSynthShape shape;
  shape.Bases = "acgtn-XACGT";
  Viewer v(shape);
  v.TracesOff();
  v.d->SetCursorVisible(false);
  v.d->SetCursAtBase(1);
  const int cw = v.d->CellSize().width(), ch = v.d->CellSize().height() + 2;
  const struct {
    int base;
    QColor c;
  } want[] = {{1, QColor(0, 128, 0)},    {2, QColor(0, 0, 255)},     {3, QColor(0, 0, 0)},
              {4, QColor(255, 0, 0)},    {5, QColor(128, 128, 128)}, {6, QColor(128, 128, 128)},
              {7, QColor(128, 128, 128)}};
  for (const auto& w : want) {
    const int x = 10 + (w.base - 1) * 12 + 189 - 2;
    for (int row : {25, 88}) {
      EXPECT_GT(CountRgb(v.img(), w.c.red(), w.c.green(), w.c.blue(), x, row, x + cw, row + ch), 0)
          << w.base << " row " << row;
    }
  }
  // A lower-case letter is drawn as the capital: same pixels as the 'A' of base 8.
  const int xa = 10 + 189 - 2, xA = 10 + 7 * 12 + 189 - 2;
  EXPECT_EQ(v.img().copy(xa, 25, cw, ch), v.img().copy(xA, 25, cw, ch));
  v.d->SetShowBasesTwice(false);
  v.d->RepaintChroma();
  EXPECT_EQ(CountRgb(v.img(), 0, 128, 0, 0, 60, 400, 100), 0);
}

TEST(ChromaDisplay, QualityBars) {
  {
    Viewer v;
    v.TracesOff();
    EXPECT_GT(CountRgb(v.img(), 0, 255, 0, 0, 0, 400, 25), 0);  // over the letters
    v.d->SetBasesAt(35);                                        // 35 >= 86 * 0.4: no bars
    EXPECT_EQ(CountRgb(v.img(), 0, 255, 0) + CountRgb(v.img(), 0, 192, 0), 0);
  }
  {
    RSynthShape shape;
    shape.WithQV = false;
    Viewer v(shape);
    v.TracesOff();
    EXPECT_EQ(CountRgb(v.img(), 0, 255, 0), 0);
  }
  // Bar height grows with QV; QV 6-8 gives nothing; below 6 the gradient is mirrored into
  // the rows between letterRow - 4 and letterRow - 2.
  const struct {
    int qv;
    int rows;
  } cases[] = {{0, 2}, {2, 2}, {3, 1}, {5, 1}, {6, 0}, {7, 0}, {8, 0}, {9, 1}, {30, 8}};
  for (const auto& c : cases) {
    RSynthShape shape;
    shape.QV = std::uint8_t(c.qv);
    Viewer v(shape);
    v.TracesOff();
    v.d->SetCursorVisible(false);
    v.d->RepaintChroma();
    const int x = 10 + 189 - 2 + 1;  // the bar of base 1
    int rows = 0;
    for (int y = 0; y < 25; ++y)
      if (QColor(v.img().pixel(x, y)).green() >= 192 && QColor(v.img().pixel(x, y)).red() == 0)
        ++rows;
    EXPECT_EQ(rows, c.rows) << "QV " << c.qv;
    if (c.qv <= 2) {
      EXPECT_TRUE(IsRgb(v.img(), x, 21, 0, 208, 0)) << c.qv;  // mirrored: dark band on top
      EXPECT_TRUE(IsRgb(v.img(), x, 22, 0, 255, 0)) << c.qv;
    }
    if (c.qv == 30) {
      EXPECT_TRUE(IsRgb(v.img(), x, 13, 0, 255, 0));  // top = 25 - 2 - 10
      EXPECT_TRUE(IsRgb(v.img(), x, 20, 0, 192, 0));  // bottom = 25 - 4, exclusive
    }
  }
}

TEST(ChromaDisplay, ShadedTrimmedEnds) {
  RSynthShape shape;
  shape.Bases = "ACGTACGTAC";  // peaks 10..118, 128 samples: the whole trace fits
  shape.TrimLeft = 3;
  shape.TrimRight = 2;
  Viewer v(shape);
  const QImage& img = v.img();
  // Left: from the first sample (x 190) to 6 short of base 4's peak (46 + 189).
  EXPECT_TRUE(IsRgb(img, 189 + 3, 5, 176, 176, 176));
  EXPECT_TRUE(IsRgb(img, 46 + 189 - 7, 5, 176, 176, 176));
  EXPECT_TRUE(IsRgb(img, 46 + 189 - 6, 5, 235, 235, 235));
  EXPECT_TRUE(IsRgb(img, 185, 5, 235, 235, 235));
  // Right: 6 after base 8's peak (94 + 189) to 6 after the last sample, centred trace included.
  EXPECT_TRUE(IsRgb(img, 94 + 189 + 5, 5, 235, 235, 235));
  EXPECT_TRUE(IsRgb(img, 94 + 189 + 6, 5, 176, 176, 176));
  EXPECT_TRUE(IsRgb(img, 128 + 189 + 5, 5, 176, 176, 176));
  EXPECT_TRUE(IsRgb(img, 128 + 189 + 6, 5, 235, 235, 235));
  v.d->SetColorBadEnds(0x9D9D9D);
  EXPECT_TRUE(IsRgb(v.img(), 189 + 3, 5, 157, 157, 157));
}

TEST(ChromaDisplay, PeakSpin) {
  Viewer v;
  v.d->show();
  const double automatic = v.d->PeakScaleFactor();
  EXPECT_DOUBLE_EQ(automatic, 100.0 / (5 * v.vex->AveragePeakHeight()));
  v.d->SetPeakScaleFactor(1.0);
  v.d->PeakSpinChanging(false);
  EXPECT_DOUBLE_EQ(v.d->PeakScaleFactor(), 0.5);
  EXPECT_GT(CountRgb(v.img(), 0, 0, 128, 20, 8, 120, 22), 0);  // "Scale 0.5x"
  EXPECT_FALSE(v.d->UpDown()->ShowHint());
  v.d->PeakSpinChanging(true);
  EXPECT_DOUBLE_EQ(v.d->PeakScaleFactor(), 1.0);
  // A resize gives the automatic scale back.
  v.d->resize(400, 120);
  EXPECT_DOUBLE_EQ(v.d->PeakScaleFactor(), 120.0 / (5 * v.vex->AveragePeakHeight()));
  EXPECT_EQ(v.d->Gnd(), 106);
  // Repeated Up from the automatic scale never reaches zero or below.
  for (int i = 0; i < 30; ++i) {
    const double before = v.d->PeakScaleFactor();
    v.d->PeakSpinChanging(true);
    ASSERT_GT(v.d->PeakScaleFactor(), before);
  }
}

TEST(ChromaDisplay, SpinTakesTheKeyboardOnAClick) {
  Viewer v;
  v.d->SetShowPeakSpnBox(true);  // shown at once, active or not
  v.d->show();
  v.d->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(v.d.get()));
  int downs = 0;
  v.d->OnMouseDown = [&](TChromaDisplay* s, Qt::MouseButton b, Qt::KeyboardModifiers, int x,
                         int y) {
    EXPECT_EQ(s, v.d.get());
    EXPECT_EQ(b, Qt::LeftButton);
    EXPECT_EQ(QPoint(x, y), QPoint(200, 50));
    ++downs;
  };
  QTest::mouseClick(v.d.get(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 50));
  EXPECT_EQ(downs, 1);
  EXPECT_TRUE(v.d->UpDown()->hasFocus());
  EXPECT_TRUE(v.d->ShowHint());
  v.d->SetPeakScaleFactor(1.0);
  QTest::keyClick(v.d->UpDown(), Qt::Key_Up);
  EXPECT_DOUBLE_EQ(v.d->PeakScaleFactor(), 2.0);
  QTest::keyClick(v.d->UpDown(), Qt::Key_Down);
  QTest::keyClick(v.d->UpDown(), Qt::Key_Down);
  EXPECT_DOUBLE_EQ(v.d->PeakScaleFactor(), 0.5);
  QTest::mouseClick(v.d->UpDown()->UpButton(), Qt::LeftButton);
  EXPECT_DOUBLE_EQ(v.d->PeakScaleFactor(), 1.0);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(v.d.get(), &leave);
  EXPECT_FALSE(v.d->ShowHint());
}

TEST(ChromaDisplay, MouseHandlerMayFreeTheViewer) {
  auto* d = new TChromaDisplay;
  d->resize(100, 50);
  d->OnMouseDown = [](TChromaDisplay* s, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
    delete s;
  };
  QTest::mousePress(d, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  SUCCEED();  // the sanitizer build checks that nothing touched the freed viewer
}

TEST(ChromaDisplay, ActivationAndBackground) {
  Viewer v;
  int fired = 0;
  v.d->OnChromactivate = [&](QObject* s) {
    EXPECT_EQ(s, v.d.get());
    ++fired;
  };
  v.d->SetIsActive(true);
  v.d->SetIsActive(true);
  EXPECT_EQ(fired, 1);
  EXPECT_TRUE(IsRgb(v.img(), 2, 5, 220, 222, 221));
  EXPECT_FALSE(v.d->UpDown()->isHidden());
  v.d->SetColorActiveBkg(0xE4CBE3);  // the browser's lilac: RGB(227,203,228)
  EXPECT_TRUE(IsRgb(v.img(), 2, 5, 227, 203, 228));
  v.d->SetIsActive(false);
  EXPECT_EQ(fired, 1);
  EXPECT_TRUE(IsRgb(v.img(), 2, 5, 235, 235, 235));
  EXPECT_TRUE(v.d->UpDown()->isHidden());
  v.d->SetShowPeakSpnBox(false);
  v.d->SetIsActive(true);
  EXPECT_TRUE(v.d->UpDown()->isHidden());
}

TEST(ChromaDisplay, OffScreenViewerKeepsItsPicture) {
  Viewer v;
  v.d->SetScrnVisible(false);
  const QImage before = v.img().copy();
  v.d->SetCursAtBase(20);
  v.d->SetTraceColorA(clFuchsia);
  v.d->SetIsActive(true);
  EXPECT_EQ(v.img(), before);
  v.d->SetScrnVisible(true);  // back in view: drawn at once
  EXPECT_NE(v.img(), before);
  EXPECT_TRUE(IsRgb(v.img(), 2, 5, 220, 222, 221));
}

TEST(ChromaDisplay, SampleNameText) {
  Viewer v;
  v.TracesOff();
  v.d->ShowSampleName();
  int navy = 0;
  for (int y = 1; y < 14; ++y)
    for (int x = 20; x < 200; ++x) {
      const QColor c(v.img().pixel(x, y));
      if (c.red() < 80 && c.green() < 80 && c.blue() >= 110 && c.blue() <= 160) ++navy;
    }
  EXPECT_GT(navy, 20);
  EXPECT_EQ(v.d->GetVexFullName(), "/tmp/X/sample1.ab1");
  v.d->RepaintChroma();  // gone at the next redraw
  EXPECT_EQ(CountRgb(v.img(), 0, 0, 127, 20, 1, 200, 14), 0);
}

TEST(ChromaDisplay, SamplesThatCannotBeDrawn) {
  auto noTraces = [] {
    auto* t = new TTestVex;
    t->SetNrOfBases(10);
    for (int i = 1; i <= 10; ++i) t->setBase(i, 'A');
    return t;
  };
  auto oneSample = [] {
    RSynthShape s;
    TTestVex* t = MakeSynthVex(s);
    t->SetNrOfSamples(1);
    return t;
  };
  auto oneBase = [] {
    RSynthShape s;
    s.Bases = "A";
    return MakeSynthVex(s);
  };
  for (auto make : {+noTraces, +oneSample, +oneBase}) {
    TChromaDisplay d;
    d.resize(300, 100);
    d.VexAssign(make(), true);
    EXPECT_FALSE(d.VexReady());
    d.SetCursAtBase(3);
    d.SetSampleStart(5);
    d.PeakSpinChanging(true);
    EXPECT_EQ(d.CursAtBase(), -1);
    EXPECT_EQ(d.SampleStart(), -1);
    d.RepaintChroma();
    EXPECT_TRUE(AllBackground(d.Picture().copy(0, 30, 300, 70), QColor(235, 235, 235)));
  }
  TChromaDisplay empty;
  empty.resize(100, 50);
  empty.RepaintChroma();
  empty.ShowSampleName();
  EXPECT_EQ(empty.GetVexFullName(), "");
}

TEST(ChromaDisplay, DamagedSamplesDrawWithoutReadingOutOfRange) {
  // Peaks at 0, far beyond the trace, and backwards; bases without letters; a fully trimmed
  // sample; huge trace values with a huge scale.
  RSynthShape shape;
  shape.TrimLeft = 40;
  Viewer v(shape);
  v.vex->setBase2Smpl(1, 0);
  v.vex->setBase2Smpl(2, 100000);
  v.vex->setBase2Smpl(40, -5);
  v.vex->setBase(5, '\0');
  RSample big;
  big.SampleA = 65535;
  v.vex->setSample(100, big);
  v.d->SetPeakScaleFactor(1e6);
  for (int base : {1, 2, 3, 40, 41, 0, -1000000, 1000000}) v.d->SetCursAtBase(base);
  v.d->SetSampleStart(-5);
  v.d->SetSampleStart(v.vex->NrOfSamples());
  v.d->SetSampleStart(INT32_MAX);
  v.d->SetShowAsDots(true);
  v.d->SetCursAtBase(8);
  v.d->resize(0, 0);
  v.d->RepaintChroma();
  v.d->resize(50, 20);
  v.d->SetCursAtBase(8);
  SUCCEED();
}

TEST(ChromaDisplay, LinkedScrollBarAndClipboard) {
  Viewer v;
  QScrollBar bar(Qt::Horizontal);
  v.d->SetScrlBar(&bar);
  v.d->SetScrollBar();
  EXPECT_EQ(bar.maximum(), std::max(v.vex->NrOfSamples() - 400 + 30, 10));
  bar.setValue(50);
  EXPECT_EQ(v.d->SampleStart(), 50);
  v.d->CopyToClipBoard();
  EXPECT_EQ(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), v.img());
}

TEST(ChromaDisplay, ReleaseFreesOwnedSamplesOnly) {
  int freed = 0;
  std::unique_ptr<TTestVex> notOwned(MakeSynthVex());
  notOwned->OnDestroy = [&] { ++freed; };
  {
    TChromaDisplay d;
    d.VexAssign(notOwned.get(), false);
  }
  EXPECT_EQ(freed, 0);
  notOwned.reset();
  freed = 0;
  {
    TChromaDisplay d;
    TTestVex* a = MakeSynthVex();
    a->OnDestroy = [&] { ++freed; };
    d.VexAssign(a, true);
    TTestVex* b = MakeSynthVex();
    b->OnDestroy = [&] { ++freed; };
    d.VexAssign(b, true);  // the owned sample it replaces is freed
    EXPECT_EQ(freed, 1);
    d.VexRelease();
    EXPECT_EQ(freed, 2);
    EXPECT_EQ(d.Vex(), nullptr);
  }
  EXPECT_EQ(freed, 2);
}

}  // namespace
}  // namespace vexil
