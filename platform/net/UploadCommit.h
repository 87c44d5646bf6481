#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/base/RunLoop.h"
#include "platform/base/Timer.h"
#include "platform/base/UniqueFd.h"

namespace net {

// Makes a received file durable under its final name without holding the
// loop. First, on a thread of its own, the file's data are flushed to the
// disk; meanwhile a short settling time passes, in which a client killed
// mid-upload (whose data connection ends as a finished one does) shows its
// death on the control connection. Then, if the file is still wanted, it is
// renamed into place (replacing what has that name) and its folder flushed,
// again off the loop, so that what the client is told is stored survives a
// crash or a power cut. Flushing a large upload can take seconds, which the
// window and other clients must not wait for.
class UploadCommit {
 public:
  // Runs on the loop at the end: 0 when the file is stored, ECANCELED when
  // it was no longer wanted, else the errno of the step that failed.
  using Done = std::function<void(int error)>;

  // `from` empty: the file is in place already (a resumed upload).
  static std::unique_ptr<UploadCommit> start(base::RunLoop& loop, base::UniqueFd file, std::string from, std::string to,
                                             std::chrono::milliseconds settle, std::function<bool()> stillWanted,
                                             Done done);
  // `done` never runs after this. Before naming began the file stays where
  // it grew; a naming under way still completes.
  ~UploadCommit();
  UploadCommit(const UploadCommit&) = delete;
  UploadCommit& operator=(const UploadCommit&) = delete;

  // The file is being, or has been, renamed into place: it is stored.
  bool naming() const;

 private:
  struct Shared;
  explicit UploadCommit(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  static void step(const std::shared_ptr<Shared>& shared);
  // Runs `work` on a thread of its own; its result goes into `shared`, then the loop is signalled.
  template <typename Work>
  static void offLoop(const std::shared_ptr<Shared>& shared, Work work);

  std::shared_ptr<Shared> shared_;
};

}  // namespace net
