/*
 * Drives a scrolling stack of chromatogram viewers through its public calls and checks geometry,
 * activation, redraw, sample ownership and rendered pixels. The fixture fills a shown stack with
 * synthetic samples and counts their destruction through a callback, so a test can tell a removed
 * viewer from a freed sample. Positions follow from the layout: a 100-pixel viewer plus its
 * 4-pixel splitter makes a pitch of 104. Mouse drags are sent as synchronous events in screen
 * coordinates. The last test loads real trace files instead and saves a picture of the result.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <filesystem>
#include <memory>

#include "BrowserTestUtil.h"
#include "ChromaSupport.h"
#include "ChromaViewer.h"
#include "QtPlatform.h"
#include "VexilSplitter.h"
#include "VexilTestUtil.h"

namespace vexil {
namespace {

using testing::CountBlend;
using testing::CountRgb;
using testing::IsRgb;
using testing::MakeSynthVex;
using testing::RSynthShape;
using testing::TTestVex;

// A shown stack of `count` synthetic viewers that frees its samples at the end.
struct Stack {
  std::unique_ptr<TChromaSupport> s = std::make_unique<TChromaSupport>();
  // Samples destroyed so far. The callbacks set in Add write here through the captured this, so a
  // sample made by Add must die before the fixture does.
  int freed = 0;
  // With the defaults three pairs take 3 * 104 = 312 pixels, more than the 300 available, so the
  // stack has to scroll.
  explicit Stack(int count = 3, int height = 300) {
    s->resize(400, height);
    s->show();
    for (int i = 0; i < count; ++i) Add("/tmp/X/sample" + std::to_string(i + 1) + ".ab1");
  }
  // Runs before the members are destroyed, so the OnDestroy callbacks still find a live counter.
  // Tests that have already emptied the stack reach this call too, so it must also work with no
  // viewers left.
  ~Stack() {
    if (s) s->FreeAllViewers(true);
  }
  // The name becomes the sample's ParentFileName, by which the tests later identify and activate
  // the viewer. The raw pointer is not kept here; a test that removes a viewer without freeing its
  // sample must take the sample over itself.
  TChromaDisplay* Add(const std::string& name) {
    RSynthShape shape;
    shape.FileName = name;
    TTestVex* v = MakeSynthVex(shape);
    v->OnDestroy = [this] { ++freed; };
    return s->CreateNewViewer(v);
  }
};

void SendMouse(QWidget* w, QEvent::Type type, QPoint global, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
  // The local position is worked out afresh for every event, because a splitter moves under the
  // mouse during a drag while the screen position stays the reference.
  const QPointF local = w->mapFromGlobal(QPointF(global));
  QMouseEvent e(type, local, local, QPointF(global), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

TEST(ChromaSupport, EmptyStack) {
  TChromaSupport s;
  EXPECT_EQ(s.NrOfDisplays(), 0);
  EXPECT_EQ(s.LastChromaBottom(), -1);
  EXPECT_EQ(s.LastSplitterBotom(), 0);
  EXPECT_FALSE(s.ScrollVisible());
  EXPECT_EQ(s.DefViewerHeight(), 100);
  // The red byte is the lowest: 10193542 is 0x9B8A86, which gives red 0x86 = 134, green 0x8A = 138
  // and blue 0x9B = 155, the palette colour expected below.
  EXPECT_EQ(s.Color(), 10193542u);
  EXPECT_EQ(s.GetChroma(0), nullptr);
  EXPECT_EQ(s.ActiveChroma(), nullptr);
  EXPECT_EQ(s.Content()->palette().color(QPalette::Window), QColor(134, 138, 155));
  s.show();
  // With no viewers this hides the stack again, even though it was shown explicitly just before.
  s.DecideVisibility();
  EXPECT_TRUE(s.isHidden());
}

TEST(ChromaSupport, ViewersAndSplittersInPairs) {
  Stack st;
  TChromaSupport& s = *st.s;
  EXPECT_FALSE(s.isHidden());
  EXPECT_EQ(s.NrOfDisplays(), 3);
  EXPECT_EQ(
      s.Content()->findChildren<TChromaDisplay*>(QString(), Qt::FindDirectChildrenOnly).size(), 3);
  EXPECT_EQ(s.Content()->findChildren<TVexilSplitter*>().size(), 3);
  TChromaDisplay* third = s.GetChroma(2);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(third->GetVexFullName(), "/tmp/X/sample3.ab1");
  EXPECT_EQ(s.GetChroma(7), nullptr);
  EXPECT_EQ(s.GetChroma(-1), nullptr);
  EXPECT_EQ(s.GetChroma(third->Vex()), third);
  EXPECT_EQ(third->toolTip(), QStringLiteral("Chromatogram viewer\nsample3.ab1"));
  EXPECT_FALSE(third->ReleaseVexOnExit);
  // Stacked top down: 100-pixel viewers, each followed by its 4-pixel splitter.
  for (int i = 0; i < 3; ++i) {
    // For i = 2 the viewer starts at 208 and its splitter at 308; the width follows the viewport,
    // not the stack's outer size.
    EXPECT_EQ(s.GetChroma(i)->geometry(), QRect(0, 104 * i, s.viewport()->width(), 100)) << i;
    TVexilSplitter* sp = s.GetSplitter(i);
    EXPECT_EQ(sp->geometry(), QRect(0, 104 * i + 100, s.viewport()->width(), 4)) << i;
    EXPECT_EQ(sp->Align(), alTop);
    EXPECT_EQ(sp->cursor().shape(), Qt::SplitVCursor);
    // 30975 is 0x0078FF, with red in the lowest byte: RGB(255, 120, 0).
    EXPECT_EQ(sp->Color(), 30975u);
    EXPECT_EQ(sp->ResizeStyle(), rsUpdate);
    EXPECT_TRUE(sp->Beveled());
    EXPECT_FALSE(sp->AutoSnap());
    EXPECT_EQ(sp->MinSize(), 1);
    EXPECT_EQ(sp->maximumHeight(), 4);
    EXPECT_EQ(sp->toolTip(), QStringLiteral("Resize chromatogram"));
  }
  EXPECT_EQ(s.LastChromaBottom(), 308);
  EXPECT_EQ(s.LastSplitterBotom(), 308);
  EXPECT_TRUE(s.ScrollVisible());
}

TEST(ChromaSupport, Activation) {
  Stack st;
  TChromaSupport& s = *st.s;
  int fired = 0;
  for (int i = 0; i < 3; ++i) s.GetChroma(i)->OnChromactivate = [&](QObject*) { ++fired; };
  EXPECT_TRUE(s.SetActiveChromaByName("/TMP/x/SAMPLE2.AB1"));  // ASCII case ignored
  EXPECT_EQ(s.ActiveChroma(), s.GetChroma(1));
  EXPECT_EQ(fired, 1);
  // An unknown name reports false and leaves the current viewer active, unlike a number beyond the
  // last, which clears the activation further down.
  EXPECT_FALSE(s.SetActiveChromaByName("/tmp/X/sample9.ab1"));
  EXPECT_EQ(s.ActiveChroma(), s.GetChroma(1));
  // A deep copy, so that later painting into the viewer's own picture cannot change the reference.
  const QImage before = s.GetChroma(1)->Picture().copy();
  s.SetActiveChroma(s.GetChroma(1));  // already active: nothing at all
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(s.GetChroma(1)->Picture(), before);
  s.SetActiveChroma(s.GetChroma(0));
  EXPECT_EQ(fired, 2);
  int active = 0;
  for (int i = 0; i < 3; ++i) active += s.GetChroma(i)->IsActive();
  EXPECT_EQ(active, 1);
  // Column 2 lies left of the trace and row 50 above the ground line at 86, so the pixel shows
  // plain background: the active colour here, the passive one on the next viewer.
  EXPECT_TRUE(IsRgb(s.GetChroma(0)->Picture(), 2, 50, 220, 222, 221));
  EXPECT_TRUE(IsRgb(s.GetChroma(1)->Picture(), 2, 50, 235, 235, 235));
  s.SetActiveChromaByNo(2);
  EXPECT_EQ(s.ActiveChroma(), s.GetChroma(2));
  s.SetActiveChromaByNo(3);  // beyond the last
  EXPECT_EQ(s.ActiveChroma(), nullptr);
  s.SetActiveChroma(s.GetChroma(1));
  s.SetActiveChroma(nullptr);
  EXPECT_EQ(s.ActiveChroma(), nullptr);
  s.SetActiveChroma(s.GetChroma(1));
  s.DeactivateAll();
  EXPECT_EQ(s.ActiveChroma(), nullptr);
  s.SetActiveChroma(s.GetChroma(1));
  s.TrackbarVisible(false);
  EXPECT_FALSE(s.GetChroma(1)->ShowPeakSpnBox());
  s.DisableAllHints();
  EXPECT_FALSE(s.GetChroma(0)->ShowHint());
  EXPECT_FALSE(s.GetSplitter(0)->ShowHint());
}

TEST(ChromaSupport, ActivationScrollsIntoViewAndNamesTheSample) {
  Stack st(10, 300);
  TChromaSupport& s = *st.s;
  TChromaDisplay* v = s.GetChroma(8);
  // Viewer 8 starts at 8 * 104 = 832, far below the 300-pixel window, so activation has to scroll
  // to reach it.
  ASSERT_FALSE(v->ScrnVisible());
  s.SetActiveChroma(v);
  EXPECT_TRUE(v->ScrnVisible());
  EXPECT_GT(s.verticalScrollBar()->value(), 0);
  EXPECT_TRUE(IsRgb(v->Picture(), 2, 50, 220, 222, 221));
  int navy = 0;  // "Sample: sample9" at the top left
  for (int y = 1; y < 14; ++y)
    for (int x = 20; x < 160; ++x) {
      const QColor c(v->Picture().pixel(x, y));
      // The ranges around navy also admit the blended edge pixels of anti-aliased text.
      if (c.red() < 80 && c.green() < 80 && c.blue() >= 110 && c.blue() <= 160) ++navy;
    }
  EXPECT_GT(navy, 20);
  // By number: the scroll refreshes the flags, so the viewer brought into view is drawn.
  s.SetActiveChroma(nullptr);
  s.verticalScrollBar()->setValue(s.verticalScrollBar()->maximum());
  TChromaDisplay* first = s.GetChroma(0);
  ASSERT_FALSE(first->ScrnVisible());
  s.SetActiveChromaByNo(0);
  EXPECT_TRUE(first->ScrnVisible());
  EXPECT_TRUE(IsRgb(first->Picture(), 2, 50, 220, 222, 221));
}

TEST(ChromaSupport, OnlyVisibleViewersRedraw) {
  Stack st(10, 300);
  TChromaSupport& s = *st.s;
  auto visible = [&] {
    std::vector<int> v;
    for (int i = 0; i < s.NrOfDisplays(); ++i)
      if (s.GetChroma(i)->ScrnVisible()) v.push_back(i);
    return v;
  };
  EXPECT_EQ(visible(), (std::vector<int>{0, 1, 2}));
  const QImage hidden = s.GetChroma(6)->Picture().copy();
  // The new cursor position is stored but not drawn while the viewer is out of view; the scroll
  // below brings the picture up to date.
  s.GetChroma(6)->SetCursAtBase(20);
  EXPECT_EQ(s.GetChroma(6)->Picture(), hidden);  // off-screen: the picture stays
  s.verticalScrollBar()->setValue(500);
  // Scrolled to 500, the window cuts viewer 4 (416 to 515) at the top and viewer 7 (728 to 827) at
  // the bottom. Partly visible viewers count as visible, while viewer 3 ends at 411.
  EXPECT_EQ(visible(), (std::vector<int>{4, 5, 6, 7}));
  EXPECT_NE(s.GetChroma(6)->Picture(), hidden);  // back in view: drawn
  const QImage gone = s.GetChroma(0)->Picture().copy();
  s.GetChroma(0)->SetCursAtBase(30);
  EXPECT_EQ(s.GetChroma(0)->Picture(), gone);
}

TEST(ChromaSupport, ResizeAllAndDragAViewer) {
  Stack st(3, 600);
  TChromaSupport& s = *st.s;
  // Zero and negative heights are ignored, so the viewers keep their 100 pixels.
  s.ResizeAllChromas(0);
  s.ResizeAllChromas(-5);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(s.GetChroma(i)->height(), 100);
  s.ResizeAllChromas(150);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(s.GetChroma(i)->geometry().top(), 154 * i) << i;
  // The ground line sits 14 pixels above the bottom edge: 150 - 14 = 136.
  EXPECT_EQ(s.GetChroma(0)->Gnd(), 136);
  // The user drags the first splitter down by 50: the pairs below follow at once.
  // The screen position is what the mouse keeps; the bar moves under it.
  TVexilSplitter* sp = s.GetSplitter(0);
  const QPoint down = sp->mapToGlobal(QPoint(10, 1));
  SendMouse(sp, QEvent::MouseButtonPress, down, Qt::LeftButton, Qt::LeftButton);
  SendMouse(sp, QEvent::MouseMove, down + QPoint(0, 25), Qt::NoButton, Qt::LeftButton);
  // The offset is measured from the button-down point, not from the previous move: 150 + 50 = 200.
  // Adding up the two moves would give 225.
  SendMouse(sp, QEvent::MouseMove, down + QPoint(0, 50), Qt::NoButton, Qt::LeftButton);
  SendMouse(sp, QEvent::MouseButtonRelease, down + QPoint(0, 50), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(s.GetChroma(0)->height(), 200);
  EXPECT_EQ(sp->y(), 200);
  EXPECT_EQ(s.GetChroma(1)->y(), 204);
  // The bottom edge is absolute in the content: 284 - 204 leaves a height of 80, and the next
  // viewer follows at 284 + 4 = 288.
  s.GetChroma(1)->SetBottom(204 + 80);
  EXPECT_EQ(s.GetChroma(1)->height(), 80);
  EXPECT_EQ(s.GetChroma(2)->y(), 204 + 84);
}

TEST(ChromaSupport, FreeingViewersFreesSamplesOnlyWhenAsked) {
  {
    Stack st(4);
    st.s->FreeAllViewers(true);
    EXPECT_EQ(st.freed, 4);
    EXPECT_EQ(st.s->NrOfDisplays(), 0);
    EXPECT_TRUE(st.s->isHidden());
  }
  {
    Stack st(3);
    std::vector<std::unique_ptr<TVexObj>> keep;
    // Takes ownership before the viewers go, since FreeAllViewers(false) leaves the samples alive
    // and their pointers could not be fetched afterwards.
    for (int i = 0; i < 3; ++i) keep.emplace_back(st.s->GetChroma(i)->Vex());
    st.s->FreeAllViewers(false);
    EXPECT_EQ(st.freed, 0);
    EXPECT_EQ(st.s->NrOfDisplays(), 0);
    EXPECT_TRUE(st.s->isHidden());
    keep.clear();
    EXPECT_EQ(st.freed, 3);
  }
  {
    Stack st(3);
    // Declared after the fixture, so the sample is destroyed first and its callback still reaches
    // a live counter.
    std::unique_ptr<TVexObj> second(st.s->GetChroma(1)->Vex());
    st.s->Remove(second.get());
    EXPECT_EQ(st.freed, 0);
    EXPECT_EQ(st.s->NrOfDisplays(), 2);
    EXPECT_EQ(st.s->GetChroma(1)->GetVexFullName(), "/tmp/X/sample3.ab1");
    EXPECT_EQ(st.s->GetChroma(1)->y(), 104);
  }
}

// Counts the moves and resizes of the widgets it watches.
struct GeometryCounter : QObject {
  int moves = 0, resizes = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Move) ++moves;
    if (e->type() == QEvent::Resize) ++resizes;
    // Returning false lets the event go on to the widget; true would swallow it and disturb the
    // layout being measured.
    return false;
  }
};

// A batch of viewers leaves the earlier ones where they are, and the stack is laid out and its
// scroll range set once, at the end, as if the viewers had been added one by one.
TEST(ChromaSupport, ABatchOfViewersIsLaidOutOnce) {
  Stack st(5, 300);
  TChromaSupport& s = *st.s;
  GeometryCounter earlier, content;
  // The filters go on after the first five pairs are in place, so the counts start at zero for the
  // batch.
  for (int i = 0; i < 5; ++i) {
    s.GetChroma(i)->installEventFilter(&earlier);
    s.GetSplitter(i)->installEventFilter(&earlier);
  }
  s.Content()->installEventFilter(&content);
  const std::uint64_t layouts = s.LayoutCount();
  const int range = s.verticalScrollBar()->maximum();

  s.BeginUpdate();
  s.BeginUpdate();  // nested: only the outermost end counts
  for (int i = 5; i < 200; ++i) {
    TChromaDisplay* v = st.Add("/tmp/X/sample" + std::to_string(i + 1) + ".ab1");
    // Each goes straight to its place, under the one before.
    EXPECT_EQ(v->y(), 104 * i) << i;
  }
  s.EndUpdate();
  EXPECT_EQ(s.LayoutCount(), layouts);
  s.EndUpdate();
  EXPECT_EQ(s.LayoutCount(), layouts + 1);
  EXPECT_EQ(earlier.moves + earlier.resizes, 0);
  EXPECT_EQ(content.resizes, 1);  // one range update
  EXPECT_GT(s.verticalScrollBar()->maximum(), range);
  EXPECT_EQ(s.Content()->height(), 104 * 200);
  // Only the viewers in view were told they are on screen.
  for (int i = 0; i < s.NrOfDisplays(); ++i) EXPECT_EQ(s.GetChroma(i)->ScrnVisible(), i < 3) << i;

  // A batch that removes viewers and puts them in a new order is laid out once too.
  std::vector<TChromaDisplay*> order;
  // Reversed order: sample200 comes first and sample1 last, so the loop below, which takes from
  // the back, removes sample1 to sample100.
  for (int i = s.NrOfDisplays() - 1; i >= 0; --i) order.push_back(s.GetChroma(i));
  TChromaDisplay* last = order.front();
  s.BeginUpdate();
  for (int i = 0; i < 100; ++i) {
    // The sample must be fetched while its viewer still exists. It is freed at the end of the
    // pass, after Remove has let go of it, which accounts for the 100 freed samples checked at the
    // end.
    std::unique_ptr<TVexObj> vex(order.back()->Vex());
    s.Remove(order.back());
    order.pop_back();
  }
  s.Reorder(order);
  EXPECT_EQ(s.LayoutCount(), layouts + 1);
  s.EndUpdate();
  EXPECT_EQ(s.LayoutCount(), layouts + 2);
  ASSERT_EQ(s.NrOfDisplays(), 100);
  EXPECT_EQ(s.GetChroma(0), last);
  EXPECT_EQ(s.GetChroma(0)->GetVexFullName(), "/tmp/X/sample200.ab1");
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(s.GetChroma(i)->y(), 104 * i) << i;
    EXPECT_EQ(s.GetSplitter(i)->y(), 104 * i + 100) << i;
  }
  EXPECT_EQ(s.Content()->height(), 104 * 100);
  EXPECT_EQ(st.freed, 100);
}

// A stack of real traces, checked at chosen pixels and written out as a picture to look at.
TEST(ChromaSupport, RealTraces) {
  VEXIL_REQUIRE_TESTDATA(data);
  const std::vector<std::filesystem::path> files = {
      data / "biopython" / "3730.ab1",
      data / "staden" / "mutations" / "000256_11cF.scf",
      data / "biopython" / "310.ab1",
      data / "staden" / "mutations" / "000906_11cR.scf",
  };
  TChromaSupport s;
  s.resize(1000, 430);
  s.show();
  // Red is the low byte, so this is RGB(102, 107, 123), the colour looked for in the grabbed
  // picture below.
  s.SetColor(0x7B6B66);  // as the browser sets it
  for (const auto& f : files) {
    ASSERT_TRUE(std::filesystem::exists(f)) << f;
    auto* vex = new TVexObj;
    ASSERT_TRUE(vex->ImportChromatogram(f.string())) << f;
    TChromaDisplay* v = s.CreateNewViewer(vex);
    // The browser's colours.
    v->SetColorActiveBkg(0xE4CBE3);
    v->SetColorPasiveBkg(0xFEF8F3);
    v->SetColorBadEnds(0x9D9D9D);
    v->SetTraceColorA(0x00C000);
  }
  ASSERT_EQ(s.NrOfDisplays(), 4);
  for (int i = 0; i < 4; ++i) s.GetChroma(i)->SetCursAtBase(i == 1 ? 3 : 12);
  s.SetActiveChroma(s.GetChroma(0));

  for (int i = 0; i < 4; ++i) {
    TChromaDisplay* v = s.GetChroma(i);
    SCOPED_TRACE(files[std::size_t(i)].string());
    ASSERT_TRUE(v->VexReady());
    const QImage& img = v->Picture();
    const QColor bg = TColorToQColor(v->BackgroundColor());
    // For a 100-pixel viewer the letter row is 25 and the ground 86, so the traces are searched in
    // rows 39 to 85, clear of the letters.
    const int letterRow = LetterRow(v->height(), v->BasesAt());
    // The four traces between the letters and the ground.
    for (const QColor& c :
         {QColor(0, 192, 0), QColor(0, 0, 255), QColor(0, 0, 0), QColor(255, 0, 0)})
      EXPECT_GT(
          CountBlend(img, c, bg, 0, letterRow + 14, img.width(), v->Gnd()) +
              CountBlend(img, c, QColor(157, 157, 157), 0, letterRow + 14, img.width(), v->Gnd()),
          10)
          << c.name().toStdString();
    // Called letters in their colours on the letter row.
    int letters = 0;
    // A colour adds at most one to the sum, however many pixels it has, so the check below asks
    // for three of the four colours.
    for (const QColor& c :
         {QColor(0, 192, 0), QColor(0, 0, 255), QColor(0, 0, 0), QColor(255, 0, 0)})
      letters += CountRgb(img, c.red(), c.green(), c.blue(), 0, letterRow, img.width(),
                          letterRow + 12) > 0;
    EXPECT_GE(letters, 3);
    // Quality bars over the letters, and the shaded low-quality start.
    if (v->Vex()->QVExist()) {
      EXPECT_GT(CountRgb(img, 0, 255, 0, 0, 0, img.width(), letterRow), 20);
    }
    if (v->Vex()->GoodQVStart() > 1) {
      EXPECT_GT(CountRgb(img, 157, 157, 157, 0, 0, img.width(), letterRow), 100);
    }
    // The cursor under the current base.
    EXPECT_GT(CountRgb(img, 255, 0, 0, 0, letterRow + 12, img.width(), letterRow + 20), 0);
  }
  EXPECT_EQ(s.GetChroma(0)->BackgroundColor(), 0xE4CBE3u);

  const QImage shot = s.grab().toImage();
  // Four pairs end at 4 * 104 = 416, so row 425 of the 430-pixel stack lies below the last
  // splitter.
  EXPECT_TRUE(IsRgb(shot, 500, 425, 102, 107, 123));  // the stack's colour under the last viewer
  const std::string out = std::string(VEXIL_TEST_OUTPUT_DIR) + "/ChromaSupport_RealTraces.png";
  EXPECT_TRUE(shot.save(QString::fromStdString(out)));
  // No fixture cleans up here, and the samples were created with plain new, so they are freed
  // together with their viewers.
  s.FreeAllViewers(true);
}

}  // namespace
}  // namespace vexil
