#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/base/RunLoop.h"
#include "platform/base/UniqueFd.h"

namespace net {

// Makes a received file durable under its final name without holding the
// loop: on a thread of its own it flushes the file's data to the disk,
// renames it into place when it grew under another name (replacing what
// has that name) and flushes the folder, so that what the client is told is
// stored survives a crash or a power cut. Flushing a large upload can take
// seconds, which the loop's window and other clients must not wait for.
class UploadCommit {
 public:
  // Runs on the loop once the file is stored (0) or could not be (errno).
  using Done = std::function<void(int error)>;

  // `from` empty: the file is in place already (a resumed upload).
  static std::unique_ptr<UploadCommit> start(base::RunLoop& loop, base::UniqueFd file, std::string from,
                                             std::string to, Done done);
  // `done` never runs after this. A flush under way still ends with the file
  // in place: its data had all come.
  ~UploadCommit();
  UploadCommit(const UploadCommit&) = delete;
  UploadCommit& operator=(const UploadCommit&) = delete;

 private:
  struct Shared;
  explicit UploadCommit(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

  std::shared_ptr<Shared> shared_;
};

}  // namespace net
