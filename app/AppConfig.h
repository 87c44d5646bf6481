#pragma once

class AppHub;
class AvDecoderLib;

// Device facts for screens and the engine, read from base::Device. No
// instances and no state of its own.
class AppConfig {
 public:
  AppConfig() = delete;

  static bool isPad();
  // Never below 1.
  static int getNumberOfCores();
  // The first preferred language is exactly "zh-Hans".
  static bool isChinese();
  // The screen is 568 points high, or else 568 points wide.
  static bool islongface();
  // The system version text read as a decimal fraction: "6.1.3" -> 6.1.
  static float getIOSVersion();
  // Of the file system holding the library; 0 when it cannot be read.
  static float getFreeDiskSpaceInBytes();
  static float getTotalDiskSpaceInBytes();
  // Free memory in KiB (clamped to the int range); -1 when unknown.
  static int getAvailableMemoryInKB();

  // The launched hub: AppDelegate_Pad's instance on a pad, else
  // AppDelegate_Phone's; null before launch.
  static AppHub* getCurrentInstance();
  // The hub's player core; null without a hub.
  static AvDecoderLib* getDecoder();
};
