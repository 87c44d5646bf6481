#pragma once

#include <memory>
#include <string>

namespace base {
class Timer;
}

class ConvertItem;

// Told of a conversion job's progress.
class ConvertItemDelegate {
 public:
  virtual ~ConvertItemDelegate() = default;
  virtual void updateConvertStatus(ConvertItem& item) = 0;
};

// One file conversion job: source and result, and a progress poll that
// compares the result's size with the source's every 0.1 s on the main run
// loop. Main thread only.
class ConvertItem {
 public:
  ConvertItem() = default;
  ~ConvertItem();
  ConvertItem(const ConvertItem&) = delete;
  ConvertItem& operator=(const ConvertItem&) = delete;

  std::string srcName, dstName;
  std::string srcPath, dstPath;
  std::string subPath;
  std::string codecName;
  float perc = 0;
  bool finished = false;
  ConvertItemDelegate* del = nullptr;  // not owned

  // Sets perc to 0 and starts the poll. A source that is missing or empty
  // cannot be converted (nor its progress measured): refused, answers false.
  bool startCheckTimer();
  // One poll: perc = result size / source size, at most 0.99 while the job
  // runs, 1.0 (and the poll stops) once finished; then the delegate is told.
  void CheckConvertProcess();
  void stopCheckTimer();
  bool checking() const;

  // The size of a file in bytes; 0 when it cannot be read.
  static double fileSize(const std::string& path);

 private:
  std::shared_ptr<base::Timer> checkTimer_;
};
