#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/mediactl/NowPlayingInfoCenter.h"

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;

namespace mediactl {

// The program's entry in the desktop's media controls: an MPRIS 2 player
// on the session bus (name org.mpris.MediaPlayer2.petrel, object
// /org/mpris/MediaPlayer2). It shows what the NowPlayingInfoCenter holds
// (title, length, position, rate, art) and turns the controls' commands
// into remote-control subtypes: Play 100, Pause 101, Stop 102, PlayPause
// 103, Next 104, Previous 105, handed to the command handler on the main
// run loop.
//
// Without a session bus the service stays off; that is logged once and
// is never an error for the caller.
//
// Threads: the bus is served on a thread of its own with its own GLib
// main context (the program's run loop is not a GLib loop). connection_ is
// written by that thread before start() returns and cleared after it has
// stopped; the handler is only called on the main run loop.
class MprisService {
 public:
  static constexpr const char* kBusName = "org.mpris.MediaPlayer2.petrel";
  static constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";
  using CommandHandler = std::function<void(int subtype)>;

  explicit MprisService(NowPlayingInfoCenter& center = NowPlayingInfoCenter::defaultCenter());
  ~MprisService();
  MprisService(const MprisService&) = delete;
  MprisService& operator=(const MprisService&) = delete;

  // Connects, publishes the objects and takes the bus name; answers
  // whether the service runs. Waits at most a few seconds for the bus.
  bool start(CommandHandler handler);
  void stop();
  bool isRunning() const { return running_.load(); }

  // Bus callbacks (GDBus threads: the service's own).
  struct Bus;

 private:
  void serve(std::shared_ptr<struct StartResult> result);
  void publishChanges();
  // The service being off is news once, not at every attempt.
  void logOffOnce(const std::string& why);

  NowPlayingInfoCenter& center_;
  std::shared_ptr<CommandHandler> handler_;    // main thread
  std::weak_ptr<CommandHandler> weakHandler_;  // set before the bus thread starts, cleared after it ends
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> offLogged_{false};
  std::mutex connectionMutex_;  // guards connection_ against stop()
  GDBusConnection* connection_ = nullptr;
  GMainContext* context_ = nullptr;  // the service thread's; valid while thread_ runs
  GMainLoop* loop_ = nullptr;
};

}  // namespace mediactl
