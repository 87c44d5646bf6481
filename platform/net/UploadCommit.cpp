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
  // Written by the worker before it signals; read on the loop after.
  std::atomic<int> error{0};
  std::unique_ptr<base::LoopSignal> finished;
  // Loop thread only: cleared when the commit is destroyed.
  UploadCommit* owner = nullptr;
  Done done;
};

namespace {

bool syncFolderOf(const std::string& path) {
  base::UniqueFd folder(::open(base::path::deletingLastPathComponent(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return folder && ::fsync(folder.get()) == 0;
}

// 0, or the errno of the step that failed.
int commit(base::UniqueFd file, const std::string& from, const std::string& to) {
  if (::fdatasync(file.get()) != 0 || !file.close()) return errno;
  if (!from.empty() && ::rename(from.c_str(), to.c_str()) != 0) return errno;
  // A folder that cannot be synced (some file systems refuse) still holds the name.
  syncFolderOf(to);
  return 0;
}

}  // namespace

std::unique_ptr<UploadCommit> UploadCommit::start(base::RunLoop& loop, base::UniqueFd file, std::string from,
                                                  std::string to, Done done) {
  auto shared = std::make_shared<Shared>();
  shared->done = std::move(done);
  shared->finished = std::make_unique<base::LoopSignal>(loop, [weak = std::weak_ptr<Shared>(shared)] {
    std::shared_ptr<Shared> self = weak.lock();
    if (!self || !self->owner) return;
    self->owner = nullptr;
    Done done = std::move(self->done);
    done(self->error.load());
  });
  std::unique_ptr<UploadCommit> handle(new UploadCommit(shared));
  shared->owner = handle.get();
  auto work = [shared, file = std::make_shared<base::UniqueFd>(std::move(file)), from = std::move(from),
               to = std::move(to)] {
    shared->error = commit(std::move(*file), from, to);
    shared->finished->signal();
  };
  try {
    std::thread(work).detach();
  } catch (const std::system_error&) {
    work();  // no thread to be had: the loop waits this once
  }
  return handle;
}

UploadCommit::~UploadCommit() { shared_->owner = nullptr; }

}  // namespace net
