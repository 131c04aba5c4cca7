#pragma once
// The scrolling stack of chromatogram viewers: one (viewer, splitter) pair per sample, top
// down, at most one viewer active; viewers outside the visible area are told so and skip their
// redraws, which keeps scrolling through a folder of many traces fast.
//
// Ownership: the stack owns the viewers and splitters. A viewer is created with
// ReleaseVexOnExit false; FreeAllViewers(true) frees every sample together with its viewer, so
// nothing else may free those samples (the browser's own lists must only refer to them).
#include <QScrollArea>
#include <cstdint>
#include <string>
#include <vector>

#include "VexilGraphics.h"

namespace vexil {

class TChromaDisplay;
class TVexilSplitter;
class TVexObj;

class TChromaSupport : public QScrollArea {
  Q_OBJECT
 public:
  explicit TChromaSupport(QWidget* parent = nullptr);
  ~TChromaSupport() override;

  // A viewer for Vex (not owned by the viewer until FreeAllViewers(true)) and its splitter,
  // appended under the last pair.
  TChromaDisplay* CreateNewViewer(TVexObj* Vex);
  // Viewers created or removed between BeginUpdate and EndUpdate (which nest) leave the others
  // where they are: a new pair goes straight to its place under the last one, and the stack is
  // laid out, its scroll range set and its visibility flags refreshed once, at the outermost
  // EndUpdate. A folder of thousands of traces so loads in time linear in their number (Qt
  // compares every widget that moves with all its siblings).
  void BeginUpdate();
  void EndUpdate();
  bool Updating() const { return FUpdateDepth > 0; }
  // Puts the viewers in the order given; viewers of the stack that it does not name follow in
  // their old order, names that are not viewers of the stack are ignored.
  void Reorder(const std::vector<TChromaDisplay*>& Order);
  // How many times the whole stack was laid out since it was made.
  std::uint64_t LayoutCount() const { return FLayoutCount; }
  void FreeAllViewers(bool AlsoFreeVexes);
  // Frees the viewer and its splitter; the sample stays alive.
  void Remove(TChromaDisplay* aChroma);
  void Remove(TVexObj* Vex);

  TChromaDisplay* GetChroma(std::int32_t Pos) const;  // 0-based; nullptr outside
  TChromaDisplay* GetChroma(const TVexObj* Vex) const;
  TVexilSplitter* GetSplitter(std::int32_t Pos) const;
  // The first viewer whose file name equals FullName ignoring ASCII case becomes active.
  bool SetActiveChromaByName(const std::string& FullName);
  void SetActiveChromaByNo(std::int32_t Number);
  void DeactivateAll();
  void TrackbarVisible(bool Show);
  void DisableAllHints();
  void ResizeAllChromas(std::int32_t NewHeight);  // heights of 0 or less are ignored

  std::int32_t NrOfDisplays() const { return static_cast<std::int32_t>(FPairs.size()); }
  std::int32_t LastChromaBottom() const;   // -1 when empty
  std::int32_t LastSplitterBotom() const;  // the lowest viewer's bottom; 0 when empty
  bool ScrollVisible() const;              // the viewers do not fit
  void DecideVisibility();
  void UpdateScreenVisibility();
  void AutoScrollInView(QWidget* AControl);

  TChromaDisplay* ActiveChroma() const;
  void SetActiveChroma(TChromaDisplay* Value);
  std::int32_t DefViewerHeight() const { return FDefHeight; }
  void SetDefViewerHeight(std::int32_t Value) { FDefHeight = Value; }
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);

  // The widget the viewers live on.
  QWidget* Content() const { return FContent; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct RPair {
    TChromaDisplay* Viewer;
    TVexilSplitter* Splitter;
  };
  bool OnScreen(const TChromaDisplay* v) const;
  // Places the pairs top down over the viewport's width, as top alignment does; inside an
  // update it waits for EndUpdate.
  void Realign();
  // Where the next pair goes: under the last splitter.
  int NextTop() const;
  // Redraws only the viewers whose visibility changed (after a viewer changed height).
  void RefreshVisibilityChanges();

  std::vector<RPair> FPairs;
  QWidget* FContent;
  std::int32_t FDefHeight = 100;
  TColor FColor = 0x9B8A86;
  bool FRealigning = false;
  bool FHoldRealign = false;
  int FUpdateDepth = 0;
  std::uint64_t FLayoutCount = 0;
};

}  // namespace vexil
