/*
 * Keeps a vertical stack of chromatogram viewers, each with a splitter below it, inside a scroll
 * area. FPairs holds the stacking order, and Realign turns that order and the viewers' heights
 * into positions. Changes are bracketed by BeginUpdate and EndUpdate, so that a batch is laid out
 * once, at the outermost end. Resize events caught by the event filter lead back to Realign, and
 * scrolling or layout then tells the viewers whether they are on screen. FPairs keeps plain
 * pointers, so a viewer has to leave through Remove or FreeAllViewers.
 */
#include "ChromaSupport.h"

#include <QEvent>
#include <QScrollBar>
#include <algorithm>

#include "ChromaViewer.h"
#include "QtPlatform.h"
#include "SmplVex.h"
#include "VexilSplitter.h"

namespace vexil {

namespace {

// Ignores case for a to z only. Other bytes must match exactly, so accented letters in different
// case count as different.
bool SameTextAscii(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

constexpr int kSplitterHeight = 4;

}  // namespace

TChromaSupport::TChromaSupport(QWidget* parent) : QScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Realign sizes the content itself, so the scroll area must not stretch it.
  setWidgetResizable(false);
  FContent = new QWidget;
  FContent->setObjectName(QStringLiteral("ChromaStackContent"));
  FContent->setAutoFillBackground(true);
  setWidget(FContent);
  viewport()->setAutoFillBackground(true);
  SetColor(FColor);
  verticalScrollBar()->setTracking(true);
  viewport()->installEventFilter(this);
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
          [this] { UpdateScreenVisibility(); });
}

// The viewers are children of FContent and die later, in the base class, so the filters come off
// while FPairs still exists.
TChromaSupport::~TChromaSupport() {
  // The viewers go with the stack; their samples stay (ReleaseVexOnExit is false unless
  // FreeAllViewers set it).
  for (auto& p : FPairs) p.Viewer->removeEventFilter(this);
  viewport()->removeEventFilter(this);
}

void TChromaSupport::SetColor(TColor Value) {
  FColor = Value;
  const QColor c = TColorToQColor(Value);
  for (QWidget* w : {static_cast<QWidget*>(FContent), viewport()}) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, c);
    w->setPalette(pal);
  }
}

// Adds a pair below the last one and returns the viewer, which the stack owns. Vex may be null for
// the tooltip. A caller adding several viewers can put its own BeginUpdate and EndUpdate around
// the calls to get a single layout.
TChromaDisplay* TChromaSupport::CreateNewViewer(TVexObj* Vex) {
  BeginUpdate();
  const int w = viewport()->width();
  const int top = NextTop();
  // Placed before it is shown, so that no earlier pair moves and nothing flickers at the top.
  auto* viewer = new TChromaDisplay(FContent);
  viewer->setGeometry(0, top, w, FDefHeight);
  viewer->setToolTip(
      QString::fromStdString("Chromatogram viewer\n" + (Vex ? Vex->ShortName() : std::string())));
  viewer->SetShowHint(true);
  viewer->installEventFilter(this);

  auto* splitter = new TVexilSplitter(FContent);
  splitter->setGeometry(0, top + FDefHeight, w, kSplitterHeight);
  splitter->setMaximumHeight(kSplitterHeight);
  splitter->SetMinSize(1);
  splitter->SetColor(0x0078FF);
  splitter->SetResizeStyle(rsUpdate);
  splitter->SetBeveled(true);
  splitter->SetAlign(alTop);
  splitter->setToolTip(QStringLiteral("Resize chromatogram"));
  splitter->SetAutoSnap(false);
  // It paints all of itself: the stack's opaque area stays one block for Qt's clipping.
  splitter->setAttribute(Qt::WA_OpaquePaintEvent);

  // Listed before it is shown: a resize event on showing must find this viewer at the back of
  // FPairs, where eventFilter looks for it.
  FPairs.push_back({viewer, splitter});
  viewer->show();
  splitter->show();
  // Known before the sample arrives, so that a viewer created off-screen draws nothing.
  viewer->SetScrnVisible(OnScreen(viewer));
  viewer->VexAssign(Vex, false);
  EndUpdate();
  return viewer;
}

void TChromaSupport::BeginUpdate() {
  ++FUpdateDepth;
}

// Only the outermost call does the work: with two BeginUpdate calls open, the first EndUpdate
// lowers the depth from 2 to 1 and returns, the second lays out. A call without a matching
// BeginUpdate does nothing.
void TChromaSupport::EndUpdate() {
  if (FUpdateDepth <= 0 || FUpdateDepth > 1) {
    if (FUpdateDepth > 0) --FUpdateDepth;
    return;
  }
  // A stack that was hidden (empty) shows now, and each viewer made meanwhile gets its first
  // resize then: still inside the update, so that they are laid out once, after all of them.
  const bool wasHidden = isHidden();
  if (!FPairs.empty()) show();
  // Has to be 0 before Realign, which returns at once while an update is open.
  FUpdateDepth = 0;
  Realign();
  if (FPairs.empty())
    hide();
  else if (wasHidden)
    UpdateScreenVisibility();
  else
    RefreshVisibilityChanges();  // the viewers already on screen show what a redraw would
}

// Taken from the splitter's real position, so it holds during an update too: a viewer at 0 with
// height 100 and a splitter of 4 give 104.
int TChromaSupport::NextTop() const {
  if (FPairs.empty()) return 0;
  const TVexilSplitter* s = FPairs.back().Splitter;
  return s->y() + s->height();
}

// Viewers named in Order come first, and the rest follow in their old order. Unknown and repeated
// entries are skipped: with A, B, C in the stack, the order C, X, C, A gives C, A, B.
void TChromaSupport::Reorder(const std::vector<TChromaDisplay*>& Order) {
  std::vector<RPair> sorted;
  sorted.reserve(FPairs.size());
  std::vector<bool> taken(FPairs.size(), false);
  for (TChromaDisplay* v : Order) {
    for (std::size_t i = 0; i < FPairs.size(); ++i)
      if (!taken[i] && FPairs[i].Viewer == v) {
        taken[i] = true;
        sorted.push_back(FPairs[i]);
        break;
      }
  }
  for (std::size_t i = 0; i < FPairs.size(); ++i)
    if (!taken[i]) sorted.push_back(FPairs[i]);
  FPairs = std::move(sorted);
  // The empty update is there for what EndUpdate does: layout and visibility, or a delay until an
  // outer update ends.
  BeginUpdate();
  EndUpdate();
}

// AlsoFreeVexes is handed to each viewer before its deletion, as the viewer's own destruction
// decides about the sample. EndUpdate then hides the empty stack.
void TChromaSupport::FreeAllViewers(bool AlsoFreeVexes) {
  BeginUpdate();
  for (auto it = FPairs.rbegin(); it != FPairs.rend(); ++it) {
    delete it->Splitter;
    it->Viewer->removeEventFilter(this);
    it->Viewer->ReleaseVexOnExit = AlsoFreeVexes;
    delete it->Viewer;
  }
  FPairs.clear();
  EndUpdate();
}

void TChromaSupport::Remove(TChromaDisplay* aChroma) {
  auto it = std::find_if(FPairs.begin(), FPairs.end(),
                         [&](const RPair& p) { return p.Viewer == aChroma; });
  if (it == FPairs.end()) return;
  const RPair pair = *it;
  // Out of the list before anything is deleted, so that no loop over FPairs meets a dead viewer.
  // The copy above keeps the pointers.
  FPairs.erase(it);
  BeginUpdate();
  delete pair.Splitter;
  pair.Viewer->removeEventFilter(this);
  pair.Viewer->ReleaseVexOnExit = false;
  delete pair.Viewer;
  EndUpdate();
  // EndUpdate may pass on changed flags only; this sets the flag on all remaining viewers. Inside
  // an outer update it is left out.
  if (!Updating()) UpdateScreenVisibility();
}

void TChromaSupport::Remove(TVexObj* Vex) {
  if (TChromaDisplay* v = GetChroma(Vex)) Remove(v);
}

TChromaDisplay* TChromaSupport::GetChroma(std::int32_t Pos) const {
  return Pos >= 0 && Pos < NrOfDisplays() ? FPairs[std::size_t(Pos)].Viewer : nullptr;
}

// Searches from the bottom up, so if two viewers show the same sample the lower one is found.
TChromaDisplay* TChromaSupport::GetChroma(const TVexObj* Vex) const {
  for (auto it = FPairs.rbegin(); it != FPairs.rend(); ++it)
    if (it->Viewer->Vex() == Vex) return it->Viewer;
  return nullptr;
}

TVexilSplitter* TChromaSupport::GetSplitter(std::int32_t Pos) const {
  return Pos >= 0 && Pos < NrOfDisplays() ? FPairs[std::size_t(Pos)].Splitter : nullptr;
}

// The topmost match wins. The result is true even if that viewer was active already.
bool TChromaSupport::SetActiveChromaByName(const std::string& FullName) {
  for (const RPair& p : FPairs)
    if (SameTextAscii(p.Viewer->GetVexFullName(), FullName)) {
      SetActiveChroma(p.Viewer);
      return true;
    }
  return false;
}

// Number counts from 0. A number outside the stack deactivates all viewers and scrolls nowhere.
void TChromaSupport::SetActiveChromaByNo(std::int32_t Number) {
  for (std::int32_t i = 0; i < NrOfDisplays(); ++i) {
    TChromaDisplay* v = FPairs[std::size_t(i)].Viewer;
    v->SetIsActive(i == Number);
    // A scroll refreshes the visibility flags, so the viewer brought into view draws itself.
    if (i == Number) ensureWidgetVisible(v, 0, 0);
  }
}

void TChromaSupport::DeactivateAll() {
  for (const RPair& p : FPairs) p.Viewer->SetIsActive(false);
}

void TChromaSupport::TrackbarVisible(bool Show) {
  if (TChromaDisplay* v = ActiveChroma()) v->SetShowPeakSpnBox(Show);
}

void TChromaSupport::DisableAllHints() {
  for (const RPair& p : FPairs) {
    p.Viewer->SetShowHint(false);
    p.Splitter->SetShowHint(false);
  }
}

void TChromaSupport::ResizeAllChromas(std::int32_t NewHeight) {
  if (NewHeight <= 0) return;
  // Each new height can send a resize event to eventFilter, which would lay out the whole stack
  // per viewer. The hold reduces this to the one Realign below.
  FHoldRealign = true;
  for (const RPair& p : FPairs) SetWidgetHeight(p.Viewer, NewHeight);
  FHoldRealign = false;
  Realign();
  RefreshVisibilityChanges();
}

// Looks for the largest y instead of taking the last pair, since positions can lag behind FPairs
// while an update is open. An empty stack gives -1.
std::int32_t TChromaSupport::LastChromaBottom() const {
  if (FPairs.empty()) return -1;
  const TChromaDisplay* low = FPairs.front().Viewer;
  for (const RPair& p : FPairs)
    if (p.Viewer->y() > low->y()) low = p.Viewer;
  return low->y() + low->height();
}

std::int32_t TChromaSupport::LastSplitterBotom() const {
  return FPairs.empty() ? 0 : LastChromaBottom();
}

bool TChromaSupport::ScrollVisible() const {
  return !FPairs.empty() && LastSplitterBotom() >= viewport()->height();
}

void TChromaSupport::DecideVisibility() {
  if (FPairs.empty()) {
    hide();
    return;
  }
  // isHidden tells of an explicit hide, not of a parent that is not shown yet.
  const bool wasHidden = isHidden();
  show();
  if (wasHidden) {
    Realign();
    UpdateScreenVisibility();
  }
}

// FContent's y turns negative on scrolling. With a viewport of 400 and the content at -250, a
// viewer at 200 with height 100 spans -50 to 50 and counts; one ending exactly at 0 does not.
bool TChromaSupport::OnScreen(const TChromaDisplay* v) const {
  const int top = v->y() + FContent->y();
  return top < viewport()->height() && top + v->height() > 0;
}

void TChromaSupport::UpdateScreenVisibility() {
  for (const RPair& p : FPairs) p.Viewer->SetScrnVisible(OnScreen(p.Viewer));
}

// Unlike UpdateScreenVisibility, leaves viewers alone whose flag already fits, which spares them a
// needless call.
void TChromaSupport::RefreshVisibilityChanges() {
  for (const RPair& p : FPairs) {
    const bool on = OnScreen(p.Viewer);
    if (on != p.Viewer->ScrnVisible()) p.Viewer->SetScrnVisible(on);
  }
}

void TChromaSupport::AutoScrollInView(QWidget* AControl) {
  if (AControl) ensureWidgetVisible(AControl, 0, 0);
  // Needed even after the scroll call: if the control was in view already, the scroll bar does not
  // move and sends no signal.
  UpdateScreenVisibility();
}

TChromaDisplay* TChromaSupport::ActiveChroma() const {
  for (const RPair& p : FPairs)
    if (p.Viewer->IsActive()) return p.Viewer;
  return nullptr;
}

// Null deactivates all viewers. A viewer that is already active returns early, without scrolling
// or showing its name again.
void TChromaSupport::SetActiveChroma(TChromaDisplay* Value) {
  if (Value && Value->IsActive()) return;
  for (const RPair& p : FPairs) p.Viewer->SetIsActive(p.Viewer == Value);
  if (!Value) return;
  if (ScrollVisible()) AutoScrollInView(Value);
  if (TChromaDisplay* a = ActiveChroma()) a->ShowSampleName();
}

void TChromaSupport::Realign() {
  // FRealigning stops the resize events caused by the moves below from starting a second layout
  // inside this one.
  if (FRealigning || FHoldRealign || FUpdateDepth > 0) return;
  FRealigning = true;
  ++FLayoutCount;
  const int w = viewport()->width();
  int y = 0;
  // Only what changes is touched: Qt's work for a moved widget grows with its siblings.
  auto place = [](QWidget* c, const QRect& r) {
    if (c->geometry() != r) c->setGeometry(r);
  };
  for (const RPair& p : FPairs) {
    place(p.Viewer, QRect(0, y, w, p.Viewer->height()));
    y += p.Viewer->height();
    place(p.Splitter, QRect(0, y, w, p.Splitter->height()));
    y += p.Splitter->height();
  }
  // At least as high as the viewport, so a short stack still fills it with the content's
  // background.
  const QSize content(w, std::max(y, viewport()->height()));
  if (FContent->size() != content) FContent->resize(content);
  FRealigning = false;
}

void TChromaSupport::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  Realign();
  UpdateScreenVisibility();
}

// Only reacts to resizes and passes each event on to the base class, so nothing is swallowed here.
bool TChromaSupport::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize) {
    if (watched == viewport()) {
      Realign();
    } else if (FUpdateDepth > 0) {
      // The newest viewer changed height while viewers are added: its splitter follows, the
      // rest waits for EndUpdate.
      if (!FPairs.empty() && watched == FPairs.back().Viewer) {
        const RPair& last = FPairs.back();
        last.Splitter->move(0, last.Viewer->y() + last.Viewer->height());
      }
    } else if (!FRealigning && !FHoldRealign) {
      // A viewer changed height (splitter drag, Bottom): the pairs below follow at once.
      Realign();
      RefreshVisibilityChanges();
    }
  }
  return QScrollArea::eventFilter(watched, event);
}

}  // namespace vexil
