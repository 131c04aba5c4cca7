// Glintor on the folders of a sequencing facility, offscreen: one simulated 800-base SCF read
// per file, written from a fixed seed with the project's read simulator and SCF writer.
//
//   bench_Viewers load <reads> [runs]     folder chosen -> every viewer laid out and the
//                                         visible ones painted
//   bench_Viewers convert <reads> [runs]  Convert (F2) of one sample, SCF and FASTA, until the
//                                         window shows the folder again
//   bench_Viewers scroll <reads> [steps]  one wheel step of the viewer stack, painted
//
// Each run prints its times in milliseconds and the process's peak resident memory. The
// folders are written once under $VEXIL_BENCH_DIR (default /tmp/vexil-bench-viewers) and
// reused. Run one mode per process, pinned to one core (taskset -c N), alternating builds.
#include <malloc.h>
#include <sys/resource.h>

#include <QApplication>
#include <QFont>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ChromaSupport.h"
#include "ChromaViewer.h"
#include "FormMain.h"
#include "QtPlatform.h"
#include "ReadSimulator.h"
#include "SmplVex.h"
#include "VexilFileListBox.h"
#include "VexilIniFile.h"
#include "VexilPlatform.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Processor time of the process (user and system), for a machine shared with other work.
double CpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
         (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

long PeakRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// The folder of `reads` simulated reads, written once.
fs::path TraceFolder(int reads) {
  const char* env = std::getenv("VEXIL_BENCH_DIR");
  const fs::path root = env && *env ? fs::path(env) : fs::path("/tmp/vexil-bench-viewers");
  const fs::path folder = root / ("scf" + std::to_string(reads));
  const fs::path done = root / ("scf" + std::to_string(reads) + ".done");
  if (fs::exists(done)) return folder;
  fs::remove_all(folder);
  fs::create_directories(folder);
  vexil::testing::RSimSettings s;
  s.Seed = 20261217 + static_cast<std::uint64_t>(reads);
  s.RefLength = 20000;
  s.ReadLength = 800;
  s.NrOfReads = reads;
  vexil::testing::TReadSimulator(s).WriteScf(folder.string());
  std::ofstream(done) << reads << "\n";
  return folder;
}

// Everything queued (layouts, posted events) handled and the window painted now.
void Settle(QWidget& w) {
  QApplication::processEvents();
  w.repaint();
  QApplication::processEvents();
}

// Files the conversions wrote into the folder (they sort beside their originals).
void RemoveWrittenFiles(const fs::path& folder, const std::vector<std::string>& before) {
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (!std::binary_search(before.begin(), before.end(), name)) fs::remove(e.path());
  }
}

std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_Viewers load|convert|scroll <reads> [runs]\n");
    return 1;
  }
  const std::string mode = argv[1];
  const int reads = std::atoi(argv[2]);
  const int runs = argc > 3 ? std::atoi(argv[3]) : (mode == "scroll" ? 200 : 3);
  const fs::path folder = TraceFolder(reads);

  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QTemporaryDir home;
  if (!home.isValid()) return 2;
  const fs::path root = home.path().toStdString();
  for (const char* sub : {"config", "data", "cache", "Desktop", "empty"})
    fs::create_directories(root / sub);
  setenv("HOME", root.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);

  QApplication app(argc, argv);
  QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
  QApplication::setApplicationName(QString::fromUtf8(vexil::kGlintorName));
  vexil::InstallQtPlatform();
  {
    // Not the first run: no introduction box.
    vexil::TVexilIniFile ini = vexil::TVexilIniFile::CreateEx(vexil::kGlintorName);
    ini.WriteBool("Settings", "chkTrayIcon", false);
  }
  const std::string empty = (root / "empty").string();
  const std::vector<std::string> original = Listing(folder);
  std::vector<double> times, times2;
  double cpuFirst = 0, heapEmpty = 0, heapPerViewerKb = 0, samplePerViewerKb = 0;
  {
    vexil::TMainForm form;
    form.setGeometry(1, 50, 1024, 700);
    form.show();
    form.LateInitialize(empty);
    Settle(form);
    if (mode == "load") {
      for (int r = 0; r < runs; ++r) {
        form.NavigateTo(empty);
        Settle(form);
        if (r == 0) heapEmpty = double(mallinfo2().uordblks);
        const auto t0 = Clock::now();
        const double c0 = CpuMs();
        form.NavigateTo(folder.string());
        Settle(form);
        times.push_back(Ms(t0, Clock::now()));
        if (r == 0) cpuFirst = CpuMs() - c0;
        if (r == 0) {
          // The heap a viewer holds, and of that its sample's trace and base arrays.
          const double held = double(mallinfo2().uordblks) - heapEmpty;
          double sample = 0;
          for (int i = 0; i < form.CromSuport->NrOfDisplays(); ++i)
            if (const vexil::TVexObj* v = form.CromSuport->GetChroma(i)->Vex())
              sample += (v->NrOfSamples() + 1) * 12.0 + (v->NrOfBases() + 1) * 28.0;
          heapPerViewerKb = held / reads / 1024;
          samplePerViewerKb = sample / reads / 1024;
        }
        if (form.CromSuport->NrOfDisplays() != reads) {
          std::fprintf(stderr, "expected %d viewers, got %d\n", reads,
                       form.CromSuport->NrOfDisplays());
          return 3;
        }
      }
    } else if (mode == "convert") {
      form.NavigateTo(folder.string());
      Settle(form);
      for (int r = 0; r < runs; ++r) {
        for (int scf = 1; scf >= 0; --scf) {
          form.radSCF->setChecked(scf == 1);
          form.radFasta->setChecked(scf == 0);
          form.FilesList->SelectItemClick(reads / 2);
          Settle(form);
          const auto t0 = Clock::now();
          form.actConvertExecute();
          Settle(form);
          (scf ? times : times2).push_back(Ms(t0, Clock::now()));
          const int want = reads + scf;
          if (form.CromSuport->NrOfDisplays() != want) {
            std::fprintf(stderr, "expected %d viewers, got %d\n", want,
                         form.CromSuport->NrOfDisplays());
            return 3;
          }
          RemoveWrittenFiles(folder, original);
          form.RefreshAll();
          Settle(form);
        }
      }
    } else if (mode == "scroll") {
      form.NavigateTo(folder.string());
      Settle(form);
      QWidget* port = form.CromSuport->viewport();
      const QPoint at(port->width() / 2, port->height() / 2);
      int direction = -120;  // down
      for (int r = 0; r < runs; ++r) {
        QScrollBar* bar = form.CromSuport->verticalScrollBar();
        if (bar->value() >= bar->maximum()) direction = 120;
        if (bar->value() <= bar->minimum()) direction = -120;
        QWheelEvent wheel(at, port->mapToGlobal(at), QPoint(), QPoint(0, direction), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        const auto t0 = Clock::now();
        QApplication::sendEvent(port, &wheel);
        port->repaint();
        times.push_back(Ms(t0, Clock::now()));
      }
    } else {
      std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
      return 1;
    }
    form.SaveBeforeExit(true);
  }
  vexil::RemoveQtPlatform();
  std::printf("%s reads=%d runs=%d", mode.c_str(), reads, runs);
  if (mode == "load") {
    std::printf(" first_ms=%.1f all_ms=", times.front());
    for (std::size_t i = 0; i < times.size(); ++i) std::printf("%s%.1f", i ? "," : "", times[i]);
    std::printf(" first_cpu_ms=%.1f heap_per_viewer_kb=%.1f of_it_sample_arrays_kb=%.1f", cpuFirst,
                heapPerViewerKb, samplePerViewerKb);
  }
  if (mode == "convert") {
    std::printf(" scf_median_ms=%.1f fasta_median_ms=%.1f", Median(times), Median(times2));
  } else {
    std::printf(" median_ms=%.2f", Median(times));
    if (mode == "scroll")
      std::printf(" max_ms=%.2f", *std::max_element(times.begin(), times.end()));
  }
  std::printf(" peak_rss_mb=%.1f\n", PeakRssKb() / 1024.0);
  return 0;
}
