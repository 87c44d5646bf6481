/*
 * Tests two conversion pieces. ConvertItem's progress timer is driven on a virtual-clock RunLoop:
 * the tests grow the result file between steps and read the fractions reported to a delegate.
 * ThreadConvert's worker is moved through its paused, running and stopped states, and the test
 * waits on its loop counters.
 */
#include "engine/ConvertItem.h"

#include <gtest/gtest.h>

#include "engine/AvDecoderLib.h"
#include "engine/ThreadConvert.h"
#include "platform/base/RunLoop.h"
#include "tests/support/Deadline.h"
#include "tests/support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using testsupport::writeFile;

struct Progress : ConvertItemDelegate {
  std::vector<float> seen;
  void updateConvertStatus(ConvertItem& item) override { seen.push_back(item.perc); }
};

TEST(ConvertItemTest, ProgressFollowsTheResultSize) {
  // With a virtual clock, advance() fires due timers at once without real waiting. The loop is
  // made main before the item starts its timer.
  base::RunLoop loop(base::RunLoop::ClockKind::Virtual);
  loop.makeMain();
  testsupport::TempDir dir;
  Progress progress;
  ConvertItem item;
  item.srcPath = dir.file("in.mkv");
  item.dstPath = dir.file("out.mp4");
  item.del = &progress;
  writeFile(item.srcPath, std::string(1000, 'x'));
  ASSERT_TRUE(item.startCheckTimer());
  loop.advance(100ms);  // no result yet
  writeFile(item.dstPath, std::string(250, 'y'));
  loop.advance(100ms);
  writeFile(item.dstPath, std::string(2000, 'y'));  // larger than the source
  loop.advance(100ms);
  item.finished = true;
  loop.advance(100ms);
  loop.advance(300ms);  // stopped: nothing more
  // With a 1000-byte source, the fractions run: no result gives 0, then 250/1000 = 0.25, then a
  // result larger than the source is held at 0.99. Once finished is set, the report is 1.0, and
  // after that nothing more is reported.
  EXPECT_EQ(progress.seen, (std::vector<float>{0.0f, 0.25f, 0.99f, 1.0f}));
  EXPECT_FALSE(item.checking());
}

TEST(ConvertItemTest, EmptyOrMissingSourceIsRefused) {
  base::RunLoop loop(base::RunLoop::ClockKind::Virtual);
  loop.makeMain();
  testsupport::TempDir dir;
  Progress progress;
  ConvertItem item;
  item.del = &progress;
  item.dstPath = dir.file("out.mp4");
  // An empty file, a missing file, a directory and an empty path are each refused, and none of
  // them leaves a timer running. The empty file is rewritten on every pass.
  for (const std::string& src : {dir.file("empty.mkv"), dir.file("missing.mkv"), dir.path(), std::string()}) {
    writeFile(dir.file("empty.mkv"), "");
    item.srcPath = src;
    EXPECT_FALSE(item.startCheckTimer()) << src;
    EXPECT_FALSE(item.checking());
  }
  // A second of virtual time proves no refused start left a report pending.
  loop.advance(1s);
  EXPECT_TRUE(progress.seen.empty());
}

TEST(ThreadConvertTest, StatusProtocol) {
  AvDecoderLib core;
  ThreadConvert worker;
  worker.Thread_Convert_Init(&core);
  EXPECT_EQ(worker.status(), WorkerStatus::kPaused);
  // Three turns of the loop while paused, and not one pass among them.
  EXPECT_TRUE(testsupport::Deadline(10s).waitFor([&] { return worker.pausedTurns() >= 3; }));
  EXPECT_EQ(worker.runningPasses(), 0u) << "a paused worker makes no passes";
  worker.Thread_Convert_Start();
  EXPECT_EQ(worker.status(), WorkerStatus::kRunning);
  EXPECT_TRUE(testsupport::Deadline(10s).waitFor([&] { return worker.runningPasses() >= 3; }));
  worker.Thread_Convert_Pause();
  EXPECT_EQ(worker.status(), WorkerStatus::kPaused);
  worker.Thread_Convert_Stop();  // returns once the thread has ended
  EXPECT_EQ(worker.status(), WorkerStatus::kStopped);
  worker.Thread_Convert_Stop();  // a second stop is harmless
}

}  // namespace
