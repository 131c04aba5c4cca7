#pragma once
// Fixtures of the viewer tests: synthetic samples with known peaks, the class bitmaps, and
// probes on rendered pictures.
#include <QColor>
#include <QImage>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

#include "ChromaViewer.h"
#include "SmplVex.h"

namespace vexil::testing {

// A sample whose quality flag and destruction the tests control.
class TTestVex : public TVexObj {
 public:
  ~TTestVex() override {
    if (OnDestroy) OnDestroy();
  }
  void SetQVExist(bool v) { FQVExist = v; }
  std::function<void()> OnDestroy;
};

struct RSynthShape {
  std::string Bases = "ACGTACGTACGTACGTACGTACGTACGTACGTACGTACGT";
  std::int32_t FirstPeak = 10;
  std::int32_t Spacing = 12;
  std::int32_t TailSamples = 10;  // samples after the last peak
  std::uint16_t PeakHeight = 500;
  double Sigma = 2.0;
  bool WithQV = true;
  std::uint8_t QV = 30;
  std::int32_t TrimLeft = 0;   // bases trimmed at the start
  std::int32_t TrimRight = 0;  // bases trimmed at the end
  std::string FileName = "/tmp/X/sample1.ab1";
};

// Gaussian peaks of the base's channel at FirstPeak + (i-1)*Spacing; the other channels 0.
inline TTestVex* MakeSynthVex(const RSynthShape& shape = {}) {
  auto* v = new TTestVex;
  const auto n = static_cast<std::int32_t>(shape.Bases.size());
  const std::int32_t samples = shape.FirstPeak + (n - 1) * shape.Spacing + shape.TailSamples;
  v->SetNrOfSamples(samples);
  v->SetNrOfBases(n);
  for (std::int32_t s = 1; s <= samples; ++s) {
    double a = 0, c = 0, g = 0, t = 0;
    for (std::int32_t i = 1; i <= n; ++i) {
      const double d = s - (shape.FirstPeak + (i - 1) * shape.Spacing);
      if (std::abs(d) > 6 * shape.Sigma) continue;
      const double h = shape.PeakHeight * std::exp(-d * d / (2 * shape.Sigma * shape.Sigma));
      switch (shape.Bases[std::size_t(i - 1)] & ~0x20) {
        case 'A': a += h; break;
        case 'C': c += h; break;
        case 'G': g += h; break;
        case 'T': t += h; break;
        default:
          a += h / 2;
          c += h / 2;
          break;
      }
    }
    RSample smp;
    smp.SampleA = static_cast<std::uint16_t>(std::lround(a));
    smp.SampleC = static_cast<std::uint16_t>(std::lround(c));
    smp.SampleG = static_cast<std::uint16_t>(std::lround(g));
    smp.SampleT = static_cast<std::uint16_t>(std::lround(t));
    v->setSample(s, smp);
  }
  for (std::int32_t i = 1; i <= n; ++i) {
    v->setBase(i, shape.Bases[std::size_t(i - 1)]);
    v->setBaseQV(i, shape.QV);
    v->LinkBase2Smpl(i, shape.FirstPeak + (i - 1) * shape.Spacing);
    v->setBaseGr(i, i <= shape.TrimLeft || i > n - shape.TrimRight);
  }
  v->SetQVExist(shape.WithQV);
  v->ParentFileName = shape.FileName;
  return v;
}

// The class-wide cursor and QV bitmaps, set for the whole test program.
inline void InstallClassBitmaps() {
  static QImage cursor, qv;
  TChromaDisplay::SetCursor(&cursor);
  TChromaDisplay::SetQvBitmap(&qv);
  TChromaDisplay::CreateCursorBitmap();
  TChromaDisplay::CreateQvBitmap();
}

inline QColor Px(const QImage& img, int x, int y) {
  return QColor(img.pixel(x, y));
}
inline bool IsRgb(const QImage& img, int x, int y, int r, int g, int b) {
  if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) return false;
  const QColor c = Px(img, x, y);
  return c.red() == r && c.green() == g && c.blue() == b;
}

// Number of pixels of exactly this colour inside [x0,x1) x [y0,y1).
inline int CountRgb(const QImage& img, int r, int g, int b, int x0 = 0, int y0 = 0, int x1 = -1,
                    int y1 = -1) {
  if (x1 < 0) x1 = img.width();
  if (y1 < 0) y1 = img.height();
  int n = 0;
  for (int y = std::max(0, y0); y < std::min(y1, img.height()); ++y)
    for (int x = std::max(0, x0); x < std::min(x1, img.width()); ++x)
      if (IsRgb(img, x, y, r, g, b)) ++n;
  return n;
}

// Number of pixels inside [x0,x1) x [y0,y1) that show `target` laid over `bg` with a coverage
// of at least minCover, as an anti-aliased line leaves it.
inline int CountBlend(const QImage& img, const QColor& target, const QColor& bg, int x0 = 0,
                      int y0 = 0, int x1 = -1, int y1 = -1, double minCover = 0.35) {
  if (x1 < 0) x1 = img.width();
  if (y1 < 0) y1 = img.height();
  const int t[3] = {target.red(), target.green(), target.blue()};
  const int b[3] = {bg.red(), bg.green(), bg.blue()};
  int k = 0;
  for (int i = 1; i < 3; ++i)
    if (std::abs(t[i] - b[i]) > std::abs(t[k] - b[k])) k = i;
  if (t[k] == b[k]) return 0;
  int n = 0;
  for (int y = std::max(0, y0); y < std::min(y1, img.height()); ++y)
    for (int x = std::max(0, x0); x < std::min(x1, img.width()); ++x) {
      const QColor c(img.pixel(x, y));
      const int p[3] = {c.red(), c.green(), c.blue()};
      const double cover = double(p[k] - b[k]) / double(t[k] - b[k]);
      if (cover < minCover || cover > 1.02) continue;
      bool ok = true;
      for (int i = 0; i < 3 && ok; ++i) ok = std::abs(p[i] - (b[i] + cover * (t[i] - b[i]))) <= 8;
      if (ok) ++n;
    }
  return n;
}

}  // namespace vexil::testing
