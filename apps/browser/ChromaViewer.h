#pragma once
// The chromatogram viewer: one sample's four dye traces, its called bases (near the top and
// again under the ground line), quality bars, the trimmed ends shaded, and a red cursor under
// the current base. One screen pixel per trace sample; scrolled by base number.
//
// The arithmetic (scale, window placement, what lies where in a picture) is plain code below
// the widget-free heading, so that it can be checked without a display; the widget keeps a
// persistent picture, fills it from that plan with QPainter and blits it when painted.
#include <QImage>
#include <QPointer>
#include <QScrollBar>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "VexilGraphics.h"

class QToolButton;

namespace vexil {

class TVexAbstract;
class TVexObj;

// ---- The viewer's arithmetic, free of widgets ----

// Right and bottom exclusive, as the fills take them. A quality bar below QV 6 is inverted
// (Top > Bottom) on purpose: the stretch mirrors it.
struct RRectI {
  std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

struct RChromaScale {
  std::int32_t Gnd = 0;           // y of the zero level of the traces
  double PeakScale = 0;           // pixels per trace unit
  std::int32_t PeakSclRound = 0;  // integer step of the peak spin
};
// Height / (5 * average peak height), the average counting as at least 1.
RChromaScale ComputeChromaScale(std::int32_t Height, std::int32_t AveragePeakHeight);

// Where the window goes when the viewer is positioned on base Value.
struct RChromaPlace {
  std::int32_t CursAtBase = 1;
  std::int32_t CursAtSmpl = 0;
  std::int32_t SmplDeviation = 0;  // blank pixels left of the first trace sample
  std::int32_t SampleStart = 1;    // the value written to SampleStart
  bool HideCursor = false;         // Value lay outside the bases
};
RChromaPlace PlaceAtBase(const TVexAbstract& Vex, std::int32_t Value, std::int32_t Width);

// The samples drawn for a window starting at Value: Width + 1 of them while the trace lasts.
// SampleStart is -1 when Value lies beyond the last sample.
struct RSampleWindow {
  std::int32_t SampleStart = -1;
  std::int32_t SampleEnd = 0;
};
RSampleWindow ComputeSampleWindow(std::int32_t Value, std::int32_t Width, std::int32_t NrOfSamples);

// One step of the peak-height spin. False when the step changes nothing. The scale never
// becomes zero or negative, and Up never makes the peaks smaller.
bool StepPeakScale(bool Up, double& PeakScale, std::int32_t& PeakSclRound);

// The sample can be drawn: traces, more than one trace sample and more than one base.
bool ChromaDrawable(const TVexAbstract* Vex);

// Pixel row of the base letters.
std::int32_t LetterRow(std::int32_t Height, std::int32_t BasesAtProc);

struct RChromaColors {
  TColor A = 0x008000, C = 0xFF0000, G = 0x000000, T = 0x0000FF, N = 0x808080;
  TColor Background = 0xEBEBEB;
  TColor BadEnds = 0xB0B0B0;
};

// What a picture depends on besides the sample.
struct RChromaView {
  std::int32_t Width = 0, Height = 0;
  std::int32_t Gnd = 0;
  std::int32_t SampleStart = -1, SampleEnd = 0;
  std::int32_t SmplDeviation = 0;
  std::int32_t CursAtSmpl = 0;
  double PeakScale = 1;
  std::int32_t CellWidth = 9;  // letter cell width ("A" + 1)
  std::int32_t BasesAtProc = 25;
  bool ShowTrace[4] = {true, true, true, true};  // A, C, G, T
  bool ShowAsDots = false;
  bool CursorVisible = true;
  bool ShowQV = true;
  bool ShowBasesTwice = true;
  bool QVExist = false;
};

struct RChromaTrace {
  TColor Color = 0;
  std::vector<std::pair<std::int32_t, std::int32_t>> Points;  // (x, y), in sample order
};

struct RChromaBaseMark {
  std::int32_t X = 0;  // left of the letter cell
  char Letter = 0;     // upper case
  TColor Color = 0;
  bool HasQV = false;
  RRectI QV;  // as computed; inverted below QV 6
};

// Everything one redraw puts into the picture, in drawing order.
struct RChromaPicture {
  bool Blank = true;  // background only
  TColor Background = 0;
  bool HasLeftShade = false, HasRightShade = false, HasCursor = false;
  RRectI LeftShade, RightShade, Cursor;
  TColor BadEnds = 0;
  bool Dots = false;
  std::int32_t Gnd = 0;
  std::vector<RChromaTrace> Traces;  // A, C, G, T, those shown
  std::int32_t LetterRow = 0;
  bool LettersTwice = false;
  std::vector<RChromaBaseMark> Marks;
};
RChromaPicture PlanChroma(const TVexAbstract* Vex, const RChromaView& View,
                          const RChromaColors& Colors);

// ---- The widget ----

// The peak-height spin: an up and a down arrow; the arrow keys step it while it has the focus.
class TPeakSpin : public QWidget {
  Q_OBJECT
 public:
  explicit TPeakSpin(QWidget* parent);
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool Value) { FShowHint = Value; }
  int Tag() const { return 99; }
  int Min() const { return -1000; }
  int Max() const { return 1000; }
  QToolButton* UpButton() const { return FUp; }
  QToolButton* DownButton() const { return FDown; }

 signals:
  void stepped(bool up);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  QToolButton* FUp;
  QToolButton* FDown;
  bool FShowHint = true;
};

class TChromaDisplay : public QWidget {
  Q_OBJECT
 public:
  using TNotifyEvent = std::function<void(QObject* Sender)>;
  using TMouseEvent = std::function<void(TChromaDisplay* Sender, Qt::MouseButton Button,
                                         Qt::KeyboardModifiers Shift, int X, int Y)>;

  explicit TChromaDisplay(QWidget* parent = nullptr);
  ~TChromaDisplay() override;

  // ---- The sample ----
  // The viewer frees Obj when it is released or destroyed only with ReleaseOnExit.
  void VexAssign(TVexObj* Obj, bool ReleaseOnExit);
  void VexRelease();
  bool VexReady() const;
  TVexObj* Vex() const { return FVex; }
  std::string GetVexFullName() const;
  bool ReleaseVexOnExit = false;
  // Back to what a viewer just given its sample shows: not active, hints on, the peak spin
  // allowed again, the scale computed from the height, placed on the first base. A reload
  // that keeps the viewer of an unchanged file starts it from there.
  void ResetView();

  // ---- Drawing ----
  void RepaintChroma();
  void Clear();
  void ShowSampleName();
  void CopyToClipBoard();
  // The picture as it stands (what the screen shows).
  const QImage& Picture() const;

  // ---- Published properties ----
  bool CursorVisible() const { return FCursorVisib; }
  void SetCursorVisible(bool Value);
  QScrollBar* ScrlBar() const { return FScrlBar; }
  void SetScrlBar(QScrollBar* Value);
  void SetScrollBar();
  TColor TraceColorC() const { return FTraceColC; }
  void SetTraceColorC(TColor Value);
  TColor TraceColorG() const { return FTraceColG; }
  void SetTraceColorG(TColor Value);
  TColor TraceColorA() const { return FTraceColA; }
  void SetTraceColorA(TColor Value);
  TColor TraceColorT() const { return FTraceColT; }
  void SetTraceColorT(TColor Value);
  TColor TraceColorN() const { return FTraceColN; }
  void SetTraceColorN(TColor Value);
  bool ShowTraceA() const { return FShowTrace[0]; }
  void SetShowTraceA(bool Value);
  bool ShowTraceC() const { return FShowTrace[1]; }
  void SetShowTraceC(bool Value);
  bool ShowTraceG() const { return FShowTrace[2]; }
  void SetShowTraceG(bool Value);
  bool ShowTraceT() const { return FShowTrace[3]; }
  void SetShowTraceT(bool Value);
  bool ShowAsDots() const { return FShowDots; }
  void SetShowAsDots(bool Value);
  TColor ColorPasiveBkg() const { return FColorPasiveBkg; }
  void SetColorPasiveBkg(TColor Value);
  TColor ColorActiveBkg() const { return FColorActiveBkg; }
  void SetColorActiveBkg(TColor Value);
  TColor ColorBadEnds() const { return FBadEndsClr; }
  void SetColorBadEnds(TColor Value);
  std::int32_t CursAtBase() const { return FCursAtBase; }
  void SetCursAtBase(std::int32_t Value);
  std::int32_t SampleStart() const { return FSampleStart; }
  void SetSampleStart(std::int32_t Value);
  bool ShowQV() const { return FShowQV; }
  void SetShowQV(bool Value) { FShowQV = Value; }
  double PeakScaleFactor() const { return FPeakScale; }
  void SetPeakScaleFactor(double Value) { FPeakScale = Value; }
  bool ShowPeakSpnBox() const { return FPeakSpnBox; }
  void SetShowPeakSpnBox(bool Value);
  std::int32_t BasesAt() const { return FBasesAtProc; }
  void SetBasesAt(std::int32_t Value);
  int Bottom() const { return y() + height(); }
  void SetBottom(int Value);
  bool IsActive() const { return FActive; }
  void SetIsActive(bool Value);
  bool ScrnVisible() const { return FVisible; }
  void SetScrnVisible(bool Value);
  bool ShowBasesTwice() const { return FBasesTwice; }
  void SetShowBasesTwice(bool Value) { FBasesTwice = Value; }
  TNotifyEvent OnChromactivate;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;

  // The control's own colour and tag.
  TColor Color() const { return clSilver; }
  int Tag() const { return 99; }
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool Value) { FShowHint = Value; }

  // ---- State the drawing works from (read only) ----
  std::int32_t SampleEnd() const { return FSampleEnd; }
  std::int32_t Gnd() const { return FGnd; }
  std::int32_t CursAtSmpl() const { return FCursAtSmpl; }
  std::int32_t SmplDeviation() const { return SmplDeviationValue; }
  std::int32_t PeakSclRound() const { return FPeakSclRound; }
  QSize CellSize() const { return FCellSize; }
  TColor BackgroundColor() const { return ColorBckgrnd; }
  TPeakSpin* UpDown() const { return FUpDown; }

  // One step of the peak spin, as the spin's arrows and keys do it.
  void PeakSpinChanging(bool Up);

  // ---- The class-wide bitmaps (not owned; set once by the program) ----
  static void SetCursor(QImage* Value);
  static void SetQvBitmap(QImage* Value);
  static void CreateCursorBitmap();
  static void CreateQvBitmap();
  static QImage* CursorBitmap();
  static QImage* QvBitmap();

  // The font the letters and texts are drawn with.
  static QFont LetterFont();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void ComputeScale();
  void DrawChroma();
  void SetupImage();
  // The picture in memory at the control's size; false when it cannot be had.
  bool EnsureImage() const;
  void Render(const RChromaPicture& pic);
  void ApplyBackground();
  void ScrollBarChange(int Position);
  // The window from its first sample, at the current width, drawn.
  void ApplySampleStart(std::int32_t Value);
  // Positions the window again the way it was last positioned (by base or by first sample).
  void Replace();

  TVexObj* FVex = nullptr;
  QPointer<QScrollBar> FScrlBar;
  QMetaObject::Connection FScrlConn;
  TPeakSpin* FUpDown = nullptr;
  // The persistent picture. A picture that is only background is not kept in memory (most
  // viewers of a large folder are never drawn): FBlank says so, FBlankColor is its colour.
  mutable QImage FImage;
  mutable bool FBlank = true;
  TColor FBlankColor = 0xEBEBEB;
  QFont FFont;
  // The cursor is drawn when it is wanted (CursorVisible last written, true where a cursor
  // picture is set) and the viewer is placed on one of its bases: a base beyond either end
  // hides it only until a base inside is placed again.
  bool FCursorVisib = false;
  bool FCursorWanted = false;
  bool FCursorOutside = false;
  bool FBasesTwice = true;
  bool FActive = false;
  bool FPeakSpnBox = true;
  bool FShowQV = true;
  bool FVisible = true;
  bool FShowHint = true;
  std::int32_t FSampleStart = -1;
  std::int32_t FSampleEnd = 0;
  std::int32_t FGnd = 0;
  std::int32_t FCursAtBase = -1;
  std::int32_t FCursAtSmpl = 0;
  std::int32_t FBasesAtProc = 25;
  std::int32_t FPeakSclRound = 0;
  double FPeakScale = 1;
  TColor FBadEndsClr = 0xB0B0B0;
  TColor FColorPasiveBkg = 0xEBEBEB;
  TColor FColorActiveBkg = 0xDDDEDC;
  TColor ColorBckgrnd = 0xEBEBEB;
  TColor FTraceColC = clBlue;
  TColor FTraceColG = clBlack;
  TColor FTraceColA = clGreen;
  TColor FTraceColT = clRed;
  TColor FTraceColN = clGray;
  bool FShowTrace[4] = {true, true, true, true};
  bool FShowDots = false;
  std::int32_t SmplDeviationValue = 0;
  // How the window was last positioned: CursAtBase's value, or SampleStart's.
  bool FPlacedByBase = true;
  std::int32_t FPlaceValue = 1;
  QSize FCellSize;
};

}  // namespace vexil
