/*
 * Gives snapshot handles back to the server by two routes: ManagedSnapshot::release sends the
 * request on the calling thread and returns its outcome, while the destructor passes an unreleased
 * handle through a bounded channel to one background thread. The released_ flag keeps the two from
 * both acting on a handle. Shutdown drops the queue's own sender, but the thread runs on until the
 * senders handed out are gone too and the channel is drained, or until a release throws.
 */
#include "fenro_client/api/snapshot.h"

#include <algorithm>

#include "fenro_client/api/client_driver.h"
#include "fenro_core/deadline.h"
#include "fenro_core/fast.h"

namespace fenro {

namespace snapshot {
void release_handle(const ClientDriver& driver, const SharedProfiler& profiler, SnapshotHandle handle) {
  // Failures of background releases are only observed by the transport, never reported.
  (void)driver.release_handle(profiler, handle);
}
}  // namespace snapshot

Result<std::shared_ptr<SnapshotReleaseQueue>> SnapshotReleaseQueue::spawn(std::shared_ptr<const ClientDriver> driver,
                                                                          SharedProfiler profiler,
                                                                          std::size_t capacity) {
  // A capacity of 0 becomes 1 and 1000 becomes 256. The second channel carries a single report, so
  // one place is enough for it to be left before anyone receives.
  auto [sender, receiver] = channel::bounded<SnapshotHandle>(std::clamp<std::size_t>(capacity, 1, 256));
  auto [done_sender, done_receiver] = channel::bounded<bool>(1);
  // The thread holds its own driver reference, so handles queued before the client's last
  // reference goes are still released; it reports its end once every sender is gone and the
  // queue is drained.
  auto body = [driver, profiler, receiver = std::make_shared<channel::Receiver<SnapshotHandle>>(std::move(receiver)),
               done = std::make_shared<channel::Sender<bool>>(std::move(done_sender))]() mutable {
    bool panicked = false;
    try {
      while (std::optional<SnapshotHandle> handle = receiver->recv()) {
        snapshot::release_handle(*driver, profiler, std::move(*handle));
      }
    } catch (...) {
      // An exception ends the loop, and handles still queued are not sent. Shutdown turns the flag
      // into a join error.
      panicked = true;
    }
    // The receiver is given up before the report goes out, so shutdown gets no report while this
    // thread could still take handles.
    receiver->reset();
    (void)done->try_send(std::move(panicked));
    done->reset();
    // The report is already out here, so it is the join in shutdown that shows this reference is
    // gone.
    driver.reset();
  };
  FENRO_TRY(NamedThread thread, NamedThread::spawn("fenro-snapshot-release", std::move(body)));

  std::shared_ptr<SnapshotReleaseQueue> queue(new SnapshotReleaseQueue());
  queue->driver_ = std::move(driver);
  queue->profiler_ = std::move(profiler);
  queue->sender_ = std::move(sender);
  queue->completion_.emplace(std::move(done_receiver));
  queue->worker_.emplace(std::move(thread));
  return queue;
}

SnapshotReleaseQueue::Sender SnapshotReleaseQueue::sender() const {
  std::lock_guard lock(sender_mutex_);
  return sender_;
}

Status SnapshotReleaseQueue::shutdown(std::chrono::nanoseconds timeout) {
  {
    // Declared before the lock and so destroyed after it: the sender is dropped with the mutex
    // free.
    Sender taken;
    std::lock_guard lock(sender_mutex_);
    std::swap(taken, sender_);
  }
  // Held during the wait, so a concurrent shutdown blocks here and returns ok once the first has
  // taken the report. After a timeout completion_ stays, and a later call can wait again.
  std::unique_lock completion_lock(completion_mutex_);
  if (!completion_) return {};
  std::optional<bool> report;
  switch (completion_->recv_until(checked_deadline(timeout), report)) {
    case channel::RecvStatus::Timeout: return {};  // left running; close goes on
    case channel::RecvStatus::Disconnected: return FenroError::process_closed("snapshot release queue");
    case channel::RecvStatus::Ok: break;
  }
  completion_.reset();
  completion_lock.unlock();
  {
    std::lock_guard lock(worker_mutex_);
    if (worker_ && worker_->joinable()) (void)worker_->join();
    worker_.reset();
  }
  if (*report) return FenroError::join(fast::compact_format("{} panicked", "snapshot release queue"));
  return {};
}

ManagedSnapshot::ManagedSnapshot(std::vector<ProjectResponse> projects_, std::optional<SnapshotChanges> changes_,
                                 ApiClient client, SnapshotHandle handle,
                                 std::shared_ptr<SnapshotReleaseQueue> release_queue)
    : projects(std::move(projects_)),
      changes(std::move(changes_)),
      client_(std::move(client)),
      handle_(std::move(handle)),
      release_queue_(std::move(release_queue)) {}

// Client, handle and queue are copied, so client() and handle() still work on the moved-from
// value. The flag's old value comes along, so a released snapshot stays released.
ManagedSnapshot::ManagedSnapshot(ManagedSnapshot&& other) noexcept
    : projects(std::move(other.projects)),
      changes(std::move(other.changes)),
      client_(other.client_),
      handle_(other.handle_),
      release_queue_(other.release_queue_),
      released_(other.released_.exchange(true)) {}

Status ManagedSnapshot::release() const {
  // The flag is claimed before the request, so a second caller returns ok at once, even while the
  // first request is still running.
  if (released_.exchange(true)) return {};
  auto outcome = client_.driver().release_handle(client_.profiler(), handle_);
  if (!outcome.ok()) {
    // Reopens the claim, so a later release() or the destructor tries again.
    released_.store(false);
    return std::move(outcome).error();
  }
  return {};
}

ManagedSnapshot::~ManagedSnapshot() {
  if (released_.exchange(true) || !release_queue_) return;
  try {
    SnapshotReleaseQueue::Sender sender = release_queue_->sender();
    if (!sender) return;  // the queue was shut by close: the server is not told
    // The copy goes to the channel because handle_ is still needed when the queue is full.
    SnapshotHandle copy = handle_;
    switch (sender.try_send(std::move(copy))) {
      case channel::SendStatus::Ok: break;
      case channel::SendStatus::Full:
        snapshot::release_handle(*release_queue_->driver(), release_queue_->profiler(), handle_);
        break;
      case channel::SendStatus::Disconnected: break;  // the release thread has ended
    }
  } catch (...) {
    // A destructor reports nothing.
  }
}

}  // namespace fenro
