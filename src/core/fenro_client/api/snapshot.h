#pragma once
// Server-side snapshots: ManagedSnapshot owns one snapshot handle and releases it exactly
// once; SnapshotReleaseQueue releases, on its own thread, the handles of snapshots that were
// dropped without an explicit release.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "fenro_client/api/changes.h"
#include "fenro_client/api/client.h"
#include "fenro_client/api/handles.h"
#include "fenro_client/api/profiling.h"
#include "fenro_client/api/responses.h"
#include "fenro_core/error.h"
#include "fenro_runtime/channel.h"
#include "fenro_runtime/thread.h"

namespace fenro {

class ClientDriver;

namespace snapshot {
// Releases one handle over `driver` on the calling thread; the outcome is discarded.
void release_handle(const ClientDriver& driver, const SharedProfiler& profiler, SnapshotHandle handle);
}  // namespace snapshot

class SnapshotReleaseQueue {
 public:
  using Sender = channel::Sender<SnapshotHandle>;

  // Clamps the capacity to 1..256 and starts the thread "fenro-snapshot-release".
  static Result<std::shared_ptr<SnapshotReleaseQueue>> spawn(std::shared_ptr<const ClientDriver> driver,
                                                             SharedProfiler profiler, std::size_t capacity);

  SnapshotReleaseQueue(const SnapshotReleaseQueue&) = delete;
  SnapshotReleaseQueue& operator=(const SnapshotReleaseQueue&) = delete;

  // A further reference to the sending side, or an empty sender once close took it out.
  Sender sender() const;
  const std::shared_ptr<const ClientDriver>& driver() const noexcept { return driver_; }
  const SharedProfiler& profiler() const noexcept { return profiler_; }

  // Stage 1 of close: drops the sending side, then waits up to `timeout` for the thread's
  // exit report and joins the thread once the report came.
  Status shutdown(std::chrono::nanoseconds timeout);

 private:
  SnapshotReleaseQueue() = default;

  std::shared_ptr<const ClientDriver> driver_;
  SharedProfiler profiler_;
  mutable std::mutex sender_mutex_;
  Sender sender_;
  std::mutex completion_mutex_;
  // The thread's one exit report: false for a normal end, true for a panic.
  std::optional<channel::Receiver<bool>> completion_;
  std::mutex worker_mutex_;
  std::optional<NamedThread> worker_;
};

class ManagedSnapshot {
 public:
  ManagedSnapshot(std::vector<ProjectResponse> projects, std::optional<SnapshotChanges> changes, ApiClient client,
                  SnapshotHandle handle, std::shared_ptr<SnapshotReleaseQueue> release_queue);
  // Moving hands the duty to release over; the moved-from value releases nothing.
  ManagedSnapshot(ManagedSnapshot&& other) noexcept;
  ManagedSnapshot& operator=(ManagedSnapshot&&) = delete;
  ManagedSnapshot(const ManagedSnapshot&) = delete;
  ManagedSnapshot& operator=(const ManagedSnapshot&) = delete;
  // An unreleased snapshot offers its handle to the release queue without blocking; a full
  // queue releases it here (waiting for that one request); a shut queue drops it.
  ~ManagedSnapshot();

  // Sends "release" at most once; a failure leaves the snapshot unreleased.
  Status release() const;
  bool released() const noexcept { return released_.load(); }

  std::vector<ProjectResponse> projects;
  std::optional<SnapshotChanges> changes;
  const ApiClient& client() const noexcept { return client_; }
  const SnapshotHandle& handle() const noexcept { return handle_; }

 private:
  ApiClient client_;
  SnapshotHandle handle_;
  std::shared_ptr<SnapshotReleaseQueue> release_queue_;
  mutable std::atomic<bool> released_{false};
};

}  // namespace fenro
