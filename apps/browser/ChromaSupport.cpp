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
  setWidgetResizable(false);
  FContent = new QWidget;
  FContent->setObjectName(QStringLiteral("ChromaStackContent"));
  FContent->setAutoFillBackground(true);
  setWidget(FContent);
  viewport()->setAutoFillBackground(true);
  SetColor(FColor);
  verticalScrollBar()->setTracking(true);
  viewport()->installEventFilter(this);
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { UpdateScreenVisibility(); });
}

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

TChromaDisplay* TChromaSupport::CreateNewViewer(TVexObj* Vex) {
  FContent->setUpdatesEnabled(false);
  auto* viewer = new TChromaDisplay(FContent);
  viewer->resize(viewport()->width(), FDefHeight);
  viewer->setToolTip(QString::fromStdString("Chromatogram viewer\n" + (Vex ? Vex->ShortName() : std::string())));
  viewer->SetShowHint(true);
  viewer->installEventFilter(this);

  auto* splitter = new TVexilSplitter(FContent);
  splitter->resize(viewport()->width(), kSplitterHeight);
  splitter->setMaximumHeight(kSplitterHeight);
  splitter->SetMinSize(1);
  splitter->SetColor(0x0078FF);
  splitter->SetResizeStyle(rsUpdate);
  splitter->SetBeveled(true);
  splitter->SetAlign(alTop);
  splitter->setToolTip(QStringLiteral("Resize chromatogram"));
  splitter->SetAutoSnap(false);

  FPairs.push_back({viewer, splitter});
  Realign();
  viewer->show();
  splitter->show();
  // Known before the sample arrives, so that a viewer created off-screen draws nothing.
  viewer->SetScrnVisible(OnScreen(viewer));
  viewer->VexAssign(Vex, false);
  // The viewers already on screen show what a full refresh would draw again; redrawing them
  // for every added viewer would make loading a folder quadratic.
  RefreshVisibilityChanges();
  FContent->setUpdatesEnabled(true);
  DecideVisibility();
  return viewer;
}

void TChromaSupport::FreeAllViewers(bool AlsoFreeVexes) {
  FHoldRealign = true;
  for (auto it = FPairs.rbegin(); it != FPairs.rend(); ++it) {
    delete it->Splitter;
    it->Viewer->removeEventFilter(this);
    it->Viewer->ReleaseVexOnExit = AlsoFreeVexes;
    delete it->Viewer;
  }
  FPairs.clear();
  FHoldRealign = false;
  Realign();
  DecideVisibility();
}

void TChromaSupport::Remove(TChromaDisplay* aChroma) {
  auto it = std::find_if(FPairs.begin(), FPairs.end(), [&](const RPair& p) { return p.Viewer == aChroma; });
  if (it == FPairs.end()) return;
  const RPair pair = *it;
  FPairs.erase(it);
  FHoldRealign = true;
  delete pair.Splitter;
  pair.Viewer->removeEventFilter(this);
  pair.Viewer->ReleaseVexOnExit = false;
  delete pair.Viewer;
  FHoldRealign = false;
  Realign();
  DecideVisibility();
  UpdateScreenVisibility();
}

void TChromaSupport::Remove(TVexObj* Vex) {
  if (TChromaDisplay* v = GetChroma(Vex)) Remove(v);
}

TChromaDisplay* TChromaSupport::GetChroma(std::int32_t Pos) const {
  return Pos >= 0 && Pos < NrOfDisplays() ? FPairs[std::size_t(Pos)].Viewer : nullptr;
}

TChromaDisplay* TChromaSupport::GetChroma(const TVexObj* Vex) const {
  for (auto it = FPairs.rbegin(); it != FPairs.rend(); ++it)
    if (it->Viewer->Vex() == Vex) return it->Viewer;
  return nullptr;
}

TVexilSplitter* TChromaSupport::GetSplitter(std::int32_t Pos) const {
  return Pos >= 0 && Pos < NrOfDisplays() ? FPairs[std::size_t(Pos)].Splitter : nullptr;
}

bool TChromaSupport::SetActiveChromaByName(const std::string& FullName) {
  for (const RPair& p : FPairs)
    if (SameTextAscii(p.Viewer->GetVexFullName(), FullName)) {
      SetActiveChroma(p.Viewer);
      return true;
    }
  return false;
}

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
  FHoldRealign = true;
  for (const RPair& p : FPairs) SetWidgetHeight(p.Viewer, NewHeight);
  FHoldRealign = false;
  Realign();
  RefreshVisibilityChanges();
}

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
  const bool wasHidden = isHidden();
  show();
  if (wasHidden) {
    Realign();
    UpdateScreenVisibility();
  }
}

bool TChromaSupport::OnScreen(const TChromaDisplay* v) const {
  const int top = v->y() + FContent->y();
  return top < viewport()->height() && top + v->height() > 0;
}

void TChromaSupport::UpdateScreenVisibility() {
  for (const RPair& p : FPairs) p.Viewer->SetScrnVisible(OnScreen(p.Viewer));
}

void TChromaSupport::RefreshVisibilityChanges() {
  for (const RPair& p : FPairs) {
    const bool on = OnScreen(p.Viewer);
    if (on != p.Viewer->ScrnVisible()) p.Viewer->SetScrnVisible(on);
  }
}

void TChromaSupport::AutoScrollInView(QWidget* AControl) {
  if (AControl) ensureWidgetVisible(AControl, 0, 0);
  UpdateScreenVisibility();
}

TChromaDisplay* TChromaSupport::ActiveChroma() const {
  for (const RPair& p : FPairs)
    if (p.Viewer->IsActive()) return p.Viewer;
  return nullptr;
}

void TChromaSupport::SetActiveChroma(TChromaDisplay* Value) {
  if (Value && Value->IsActive()) return;
  for (const RPair& p : FPairs) p.Viewer->SetIsActive(p.Viewer == Value);
  if (!Value) return;
  if (ScrollVisible()) AutoScrollInView(Value);
  if (TChromaDisplay* a = ActiveChroma()) a->ShowSampleName();
}

void TChromaSupport::Realign() {
  if (FRealigning || FHoldRealign) return;
  FRealigning = true;
  const int w = viewport()->width();
  int y = 0;
  for (const RPair& p : FPairs) {
    p.Viewer->setGeometry(0, y, w, p.Viewer->height());
    y += p.Viewer->height();
    p.Splitter->setGeometry(0, y, w, p.Splitter->height());
    y += p.Splitter->height();
  }
  FContent->resize(w, std::max(y, viewport()->height()));
  FRealigning = false;
}

void TChromaSupport::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  Realign();
  UpdateScreenVisibility();
}

bool TChromaSupport::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize) {
    if (watched == viewport()) {
      Realign();
    } else if (!FRealigning && !FHoldRealign) {
      // A viewer changed height (splitter drag, Bottom): the pairs below follow at once.
      Realign();
      RefreshVisibilityChanges();
    }
  }
  return QScrollArea::eventFilter(watched, event);
}

}  // namespace vexil
