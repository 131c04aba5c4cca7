#pragma once
// A few threads that live as long as one job, for its parallel parts (in the assembler: the pair
// tests of the neighbour search, the placements, the pass over a long precontig). Work items run
// on the pool's threads and on the calling thread, so what each thread keeps (the buffers of its
// alignments) is reused from one call to the next.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vexil {

class TWorkerPool {
 public:
  // Threads in all, the calling one included. A thread the system refuses to start is left
  // out (the pool then has fewer, at least the caller), and StartError tells why. Any other
  // failure (no memory) stops and joins the helpers already started and is rethrown.
  explicit TWorkerPool(std::int32_t Threads);
  ~TWorkerPool();
  TWorkerPool(const TWorkerPool&) = delete;
  TWorkerPool& operator=(const TWorkerPool&) = delete;

  std::int32_t Threads() const { return static_cast<std::int32_t>(FThreads.size()) + 1; }
  const std::string& StartError() const { return FStartError; }

  // Work(i) for i = 0 .. Count - 1 on up to Workers threads, this one among them. While this
  // thread has no item left and waits for the others it calls Idle (when given) every few
  // milliseconds. An exception of any item, or of Idle, stops the others from taking new
  // items and is rethrown here once all have ended. A Run from inside a work item runs its items on
  // the calling thread alone.
  void Run(std::int32_t Count, std::int32_t Workers, const std::function<void(std::int32_t)>& Work,
           const std::function<void()>& Idle = {});

 private:
  void Loop();
  void Items();
  void StopHelpers() noexcept;

  std::vector<std::thread> FThreads;
  std::string FStartError;
  std::mutex FMutex;
  std::condition_variable FWake, FDone;
  bool FStop = false;
  // One per Run; written under FMutex, read without it by a helper that waits for the next Run.
  std::atomic<std::uint64_t> FGeneration{0};
  std::int32_t FWanted = 0;  // helpers still to join the current Run
  std::int32_t FBusy = 0;    // helpers inside the current Run
  bool FRunning = false;
  // The current Run.
  const std::function<void(std::int32_t)>* FWork = nullptr;
  std::int32_t FCount = 0;
  std::int32_t FNext = 0;
  bool FFailed = false;
  std::exception_ptr FFailure;
};

}  // namespace vexil
