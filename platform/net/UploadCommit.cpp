/*
 * Makes a received file durable, using two jobs that run off the loop: first fdatasync and close,
 * then the rename and a flush of the folder. State lives in a shared Shared object so that workers
 * and loop callbacks can outlive the handle. Each job's end signals the loop, and so does the
 * settling timer; every such event calls step(). step() moves on only when the current job has
 * finished, and during flushing only once the settle time has passed. done runs at most once.
 */
#include "platform/net/UploadCommit.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <thread>

#include "platform/base/LoopSignal.h"
#include "platform/base/Path.h"

namespace net {

struct UploadCommit::Shared {
  enum class Phase { Flushing, Naming, Over };

  std::string from, to;
  // Written by a worker before it signals; read on the loop after.
  std::atomic<int> error{0};
  std::atomic<bool> workDone{false};
  std::unique_ptr<base::LoopSignal> progress;
  // Loop thread only.
  Phase phase = Phase::Flushing;
  bool settled = false;
  std::shared_ptr<base::Timer> settling;
  // When owner is null, step() does nothing, so a destroyed commit never reports.
  UploadCommit* owner = nullptr;  // cleared when the commit is destroyed
  std::function<bool()> stillWanted;
  Done done;
};

namespace {

int name(const std::string& from, const std::string& to) {
  // The rename's errno is returned. An empty from skips the rename, but the folder is still
  // flushed.
  if (!from.empty() && ::rename(from.c_str(), to.c_str()) != 0) return errno;
  // A folder that cannot be synced (some file systems refuse) still holds the name.
  base::UniqueFd folder(::open(base::path::deletingLastPathComponent(to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder) ::fsync(folder.get());
  return 0;
}

}  // namespace

template <typename Work>
void UploadCommit::offLoop(const std::shared_ptr<Shared>& shared, Work work) {
  // Cleared before each job, so a step() that runs between the two jobs waits for the second one.
  shared->workDone = false;
  // The worker holds shared by value, which keeps Shared alive until the worker ends even after
  // the handle is destroyed.
  auto run = [shared, work = std::move(work)]() mutable {
    shared->error = work();
    shared->workDone = true;
    shared->progress->signal();
  };
  try {
    std::thread(run).detach();
  } catch (const std::system_error&) {
    run();  // no thread to be had: the loop waits this once
  }
}

std::unique_ptr<UploadCommit> UploadCommit::start(base::RunLoop& loop, base::UniqueFd file, std::string from,
                                                  std::string to, std::chrono::milliseconds settle,
                                                  std::function<bool()> stillWanted, Done done) {
  auto shared = std::make_shared<Shared>();
  shared->from = std::move(from);
  shared->to = std::move(to);
  shared->stillWanted = std::move(stillWanted);
  shared->done = std::move(done);
  std::weak_ptr<Shared> weak = shared;
  // The signal and the timer belong to Shared, so their callbacks hold it only weakly; a strong
  // hold would keep Shared alive through a cycle.
  shared->progress = std::make_unique<base::LoopSignal>(loop, [weak] {
    if (std::shared_ptr<Shared> self = weak.lock()) step(self);
  });
  shared->settling =
      loop.scheduleTimer(std::chrono::duration_cast<base::RunLoop::Duration>(settle), false, [weak](base::Timer&) {
        if (std::shared_ptr<Shared> self = weak.lock()) {
          self->settled = true;
          step(self);
        }
      });
  std::unique_ptr<UploadCommit> handle(new UploadCommit(shared));
  shared->owner = handle.get();
  offLoop(shared, [file = std::make_shared<base::UniqueFd>(std::move(file))] {
    // The result is 0 only if both fdatasync and close succeed; otherwise it is the errno of the
    // failing call.
    return ::fdatasync(file->get()) == 0 && file->close() ? 0 : errno;
  });
  return handle;
}

void UploadCommit::step(const std::shared_ptr<Shared>& shared) {
  if (!shared->owner || !shared->workDone) return;
  const int error = shared->error;
  Shared::Phase& phase = shared->phase;
  if (phase == Shared::Phase::Flushing) {
    if (!shared->settled) return;
    // A failed flush, or a file no longer wanted, skips naming. The code below then reports the
    // error, or ECANCELED when there was no error.
    if (!error && shared->stillWanted()) {
      phase = Shared::Phase::Naming;
      offLoop(shared, [from = shared->from, to = shared->to] { return name(from, to); });
      return;
    }
  }
  if (phase == Shared::Phase::Over) return;
  // In the Naming phase the rename's result is reported, 0 on success. During flushing, a nonzero
  // error is reported as is.
  const bool wanted = phase == Shared::Phase::Naming || error;
  phase = Shared::Phase::Over;
  // `done` may destroy the commit: nothing after it touches it.
  Done done = std::move(shared->done);
  done(wanted ? error : ECANCELED);
}

UploadCommit::~UploadCommit() {
  // Invalidating the timer and clearing owner stops any later report. A worker already running
  // still finishes its job, but its signal then does nothing.
  if (shared_->settling) shared_->settling->invalidate();
  shared_->owner = nullptr;
}

bool UploadCommit::naming() const { return shared_->phase == Shared::Phase::Naming; }

}  // namespace net
