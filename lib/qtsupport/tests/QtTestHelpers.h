#pragma once
// Small helpers for the widget tests: answering the next modal box, and waiting for a file.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <utility>

#include "VexilHelp.h"

namespace vexil::testing {

// Calls `handle` with the next modal message box once it is up (it must close the box).
inline void OnNextMessageBox(std::function<void(QMessageBox*)> handle) {
  auto* timer = new QTimer(qApp);
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, handle] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      handle(box);
    }
  });
  timer->start();
}

// The web addresses the windows made while it lives see, as a build with them set would.
struct ScopedWebLinks {
  explicit ScopedWebLinks(RWebLinks links) : Links(std::move(links)) { SetWebLinks(&Links); }
  ~ScopedWebLinks() { SetWebLinks(nullptr); }
  ScopedWebLinks(const ScopedWebLinks&) = delete;
  ScopedWebLinks& operator=(const ScopedWebLinks&) = delete;
  RWebLinks Links;
};

// Runs the event loop until done() holds or ms have passed; whether it holds.
inline bool PumpUntil(const std::function<bool()>& done, int ms = 3000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done() && std::chrono::steady_clock::now() < until) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

inline bool WaitForFile(const std::filesystem::path& path, int ms = 5000) {
  for (int waited = 0; waited < ms; waited += 20) {
    if (std::filesystem::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::filesystem::exists(path);
}

}  // namespace vexil::testing
