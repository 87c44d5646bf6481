/*
 * Publishes the program as an MPRIS 2 player on the session bus, served from a thread with its own
 * GLib main context. start() finds a bus address, then blocks on a promise while serve() connects,
 * registers the two interfaces of kIntrospection, takes a bus name and runs its loop; stop() quits
 * that loop through the context and joins the thread. Property reads are answered from the
 * NowPlayingInfoCenter on the bus thread. Player commands become subtypes posted to the main run
 * loop. While running, each publication to the center is pushed out as a PropertiesChanged signal
 * under connectionMutex_.
 */
#include "platform/mediactl/MprisService.h"

#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <optional>

#include "platform/base/Logger.h"
#include "platform/base/RunLoop.h"

namespace mediactl {

namespace {

const base::Logger logger("mediactl/mpris");

constexpr const char* kRootInterface = "org.mpris.MediaPlayer2";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
constexpr int kBusTimeoutMs = 5000;
constexpr double kMinimumRate = 0.3;  // the player's speed range
constexpr double kMaximumRate = 4.0;

constexpr const char* kIntrospection = R"(<node>
  <interface name="org.mpris.MediaPlayer2">
    <method name="Raise"/>
    <method name="Quit"/>
    <property name="CanQuit" type="b" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
    <property name="Identity" type="s" access="read"/>
    <property name="DesktopEntry" type="s" access="read"/>
    <property name="SupportedUriSchemes" type="as" access="read"/>
    <property name="SupportedMimeTypes" type="as" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="Next"/>
    <method name="Previous"/>
    <method name="Pause"/>
    <method name="PlayPause"/>
    <method name="Stop"/>
    <method name="Play"/>
    <method name="Seek"><arg direction="in" name="Offset" type="x"/></method>
    <method name="SetPosition">
      <arg direction="in" name="TrackId" type="o"/>
      <arg direction="in" name="Position" type="x"/>
    </method>
    <method name="OpenUri"><arg direction="in" name="Uri" type="s"/></method>
    <signal name="Seeked"><arg name="Position" type="x"/></signal>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="Rate" type="d" access="read"/>
    <property name="Metadata" type="a{sv}" access="read"/>
    <property name="Volume" type="d" access="read"/>
    <property name="Position" type="x" access="read"/>
    <property name="MinimumRate" type="d" access="read"/>
    <property name="MaximumRate" type="d" access="read"/>
    <property name="CanGoNext" type="b" access="read"/>
    <property name="CanGoPrevious" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanSeek" type="b" access="read"/>
    <property name="CanControl" type="b" access="read"/>
  </interface>
</node>)";

// The remote-control subtype of a player method; 0 for none.
int subtypeFor(const char* method) {
  // Looks up the six Player transport methods by linear search; any other name, such as Seek,
  // SetPosition, Raise or Quit, gets 0.
  static const struct {
    const char* name;
    int subtype;
  } kCommands[] = {{"Play", 100}, {"Pause", 101}, {"Stop", 102}, {"PlayPause", 103}, {"Next", 104}, {"Previous", 105}};
  for (const auto& c : kCommands)
    if (std::strcmp(method, c.name) == 0) return c.subtype;
  return 0;
}

// Truncates toward zero: 2.5 s gives 2500000, and 0.0000015 s gives 1.
int64_t microseconds(double seconds) { return static_cast<int64_t>(seconds * 1e6); }

// The session bus's address, never autolaunching a bus of our own (that
// would start daemons behind the user's back).
std::optional<std::string> sessionBusAddress() {
  // An explicit address wins. Otherwise the per-user socket named bus under XDG_RUNTIME_DIR is
  // used, but only if it exists and is a socket. With neither, the result is nullopt.
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return std::string(address);
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    const std::string socket = std::string(runtime) + "/bus";
    struct stat st;
    if (stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return "unix:path=" + socket;
  }
  return std::nullopt;
}

// Owns a GError filled in through &error and frees it on scope exit; text() gives a fallback when
// no error was set.
struct GErrorText {
  GError* error = nullptr;
  ~GErrorText() {
    if (error) g_error_free(error);
  }
  std::string text() const { return error ? error->message : "unknown error"; }
};

}  // namespace

// Shared by start() and the bus thread so the promise outlives whichever finishes first; serve()
// sets it exactly once on each of its exit paths.
struct StartResult {
  std::promise<bool> ok;
};

// What the GDBus callbacks reach: the service and what it was built with.
struct MprisService::Bus {
  // Builds the a{sv} metadata map, which is empty while nothing plays. The track id embeds the
  // generation, so every publication, even a pause, gets a new id: generation 7 ends in track/7.
  static GVariant* metadata(const NowPlayingInfoCenter& center) {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
    if (const auto info = center.nowPlayingInfo()) {
      const std::string track = "/org/mpris/MediaPlayer2/petrel/track/" + std::to_string(center.generation());
      g_variant_builder_add(&b, "{sv}", "mpris:trackid", g_variant_new_object_path(track.c_str()));
      g_variant_builder_add(&b, "{sv}", "xesam:title", g_variant_new_string(info->title.c_str()));
      g_variant_builder_add(&b, "{sv}", "mpris:length", g_variant_new_int64(microseconds(info->durationSeconds)));
      // Art is sent only when the path converts to a file URI; a failed conversion just leaves the
      // key out.
      if (info->artworkPath) {
        if (gchar* uri = g_filename_to_uri(info->artworkPath->c_str(), nullptr, nullptr)) {
          g_variant_builder_add(&b, "{sv}", "mpris:artUrl", g_variant_new_string(uri));
          g_free(uri);
        }
      }
    }
    return g_variant_builder_end(&b);
  }

  static const char* playbackStatus(const NowPlayingInfoCenter& center) {
    const auto info = center.nowPlayingInfo();
    if (!info) return "Stopped";
    // Any positive rate counts as playing; a rate of 0 or below reports Paused.
    return info->playbackRate > 0 ? "Playing" : "Paused";
  }

  // An empty string array, used for both the URI-scheme and the MIME-type lists.
  static GVariant* strings() { return g_variant_new_strv(nullptr, 0); }

  static GVariant* rootProperty(const char* name) {
    if (std::strcmp(name, "CanQuit") == 0 || std::strcmp(name, "CanRaise") == 0 ||
        std::strcmp(name, "HasTrackList") == 0)
      return g_variant_new_boolean(FALSE);
    if (std::strcmp(name, "Identity") == 0) return g_variant_new_string("Petrel");
    if (std::strcmp(name, "DesktopEntry") == 0) return g_variant_new_string("petrel");
    if (std::strcmp(name, "SupportedUriSchemes") == 0 || std::strcmp(name, "SupportedMimeTypes") == 0) return strings();
    // Unknown names return nullptr, which getProperty turns into an UnknownProperty error.
    return nullptr;
  }

  static GVariant* playerProperty(const NowPlayingInfoCenter& center, const char* name) {
    if (std::strcmp(name, "PlaybackStatus") == 0) return g_variant_new_string(playbackStatus(center));
    if (std::strcmp(name, "Rate") == 0) {
      const auto info = center.nowPlayingInfo();
      return g_variant_new_double(info ? info->playbackRate : 1.0);
    }
    if (std::strcmp(name, "Metadata") == 0) return metadata(center);
    if (std::strcmp(name, "Volume") == 0) return g_variant_new_double(1.0);
    if (std::strcmp(name, "Position") == 0) return g_variant_new_int64(microseconds(center.currentElapsedSeconds()));
    if (std::strcmp(name, "MinimumRate") == 0) return g_variant_new_double(kMinimumRate);
    if (std::strcmp(name, "MaximumRate") == 0) return g_variant_new_double(kMaximumRate);
    // CanSeek must be tested before the Can prefix below, which answers TRUE for CanGoNext,
    // CanGoPrevious, CanPlay, CanPause and CanControl.
    if (std::strcmp(name, "CanSeek") == 0) return g_variant_new_boolean(FALSE);
    if (std::strncmp(name, "Can", 3) == 0) return g_variant_new_boolean(TRUE);
    return nullptr;
  }

  // Runs on the bus thread. OpenUri gets a NotSupported error. Every other method on either
  // interface gets an empty reply at once, before any work, so the caller never waits on the main
  // thread.
  static void methodCall(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* method,
                         GVariant*, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<MprisService*>(data);
    if (std::strcmp(interface, kPlayerInterface) == 0 && std::strcmp(method, "OpenUri") == 0) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.NotSupported",
                                                 "opening addresses from the bus is not supported");
      return;
    }
    // Root methods and player methods outside the table map to 0, so they are acknowledged but
    // otherwise ignored.
    const int subtype = std::strcmp(interface, kPlayerInterface) == 0 ? subtypeFor(method) : 0;
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (subtype == 0) return;
    logger.debug("%s from the media controls", method);
    // The handler belongs to the main thread; a stopped service drops
    // commands still on their way.
    std::weak_ptr<CommandHandler> weak = self->weakHandler_;
    // With no main run loop, the command is dropped. The lambda holds only the weak pointer, so
    // once stop() resets handler_ the lock fails; the *handler test also skips an empty
    // std::function.
    if (base::RunLoop* loop = base::RunLoop::main())
      loop->post([weak, subtype] {
        if (auto handler = weak.lock(); handler && *handler) (*handler)(subtype);
      });
  }

  static GVariant* getProperty(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* name,
                               GError** error, gpointer data) {
    const auto* self = static_cast<const MprisService*>(data);
    // Any interface other than the root one is treated as the player interface.
    GVariant* value =
        std::strcmp(interface, kRootInterface) == 0 ? rootProperty(name) : playerProperty(self->center_, name);
    if (value == nullptr) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
    return value;
  }

  // Scheduled by stop() through g_main_context_invoke so the quit runs on the bus thread;
  // G_SOURCE_REMOVE keeps it from running again.
  static gboolean quit(gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
  }
};

MprisService::MprisService(NowPlayingInfoCenter& center) : center_(center) {}

// exchange(true) returns the previous flag, so only the first caller ever logs, whatever the
// reason.
void MprisService::logOffOnce(const std::string& why) {
  if (!offLogged_.exchange(true)) logger.info("media controls off: %s", why.c_str());
}

// The bus thread must be stopped first, because the registered objects carry this pointer as their
// user data.
MprisService::~MprisService() { stop(); }

bool MprisService::start(CommandHandler handler) {
  // A second start() while running keeps the first handler and reports success.
  if (running_.load()) return true;
  // Checked here so that a missing bus fails without spawning a thread; serve() looks the address
  // up again.
  const std::optional<std::string> address = sessionBusAddress();
  if (!address) {
    logOffOnce("no session bus");
    return false;
  }
  handler_ = std::make_shared<CommandHandler>(std::move(handler));
  // Set before the thread starts, because methodCall copies weakHandler_ on the bus thread.
  weakHandler_ = handler_;
  auto result = std::make_shared<StartResult>();
  std::future<bool> started = result->ok.get_future();
  thread_ = std::thread([this, result] { serve(result); });
  // Blocks until serve() reports. On failure, serve() has already cleaned up and is returning, so
  // the join does not wait on a running loop.
  if (!started.get()) {
    thread_.join();
    handler_.reset();
    return false;
  }
  running_ = true;
  // Installed only once the bus is up; the next publication then sends the center's current state.
  center_.setObserver([this] { publishChanges(); });
  logger.info("media controls on the session bus");
  return true;
}

void MprisService::stop() {
  // A service that was never started, or whose start failed, has no joinable thread, so stop() is
  // then a no-op and may safely repeat.
  if (!thread_.joinable()) return;
  // Order matters. The observer goes first, so the main thread emits no more signals. handler_ is
  // dropped next, so queued commands find nothing. Only then is the loop told to quit and the
  // thread joined, after which context_ and loop_ are stale.
  center_.setObserver({});
  handler_.reset();
  g_main_context_invoke(context_, &Bus::quit, loop_);
  thread_.join();
  weakHandler_.reset();
  running_ = false;
}

void MprisService::serve(std::shared_ptr<StartResult> result) {
  // A private context pushed as thread-default makes GDBus dispatch this connection's callbacks on
  // this thread only.
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  GErrorText error;
  GDBusConnection* connection = nullptr;
  GDBusNodeInfo* node = nullptr;
  guint registrations[2] = {0, 0};
  // Releases resources in reverse order of acquisition and tolerates a partly built state: zero
  // registration ids and a null connection or node are skipped.
  auto finish = [&] {
    for (guint id : registrations)
      if (id != 0) g_dbus_connection_unregister_object(connection, id);
    if (connection) {
      g_dbus_connection_close_sync(connection, nullptr, nullptr);
      g_object_unref(connection);
    }
    if (node) g_dbus_node_info_unref(node);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  };

  const std::optional<std::string> address = sessionBusAddress();
  // MESSAGE_BUS_CONNECTION makes GDBus perform the bus's Hello handshake, which RequestName below
  // needs.
  connection = g_dbus_connection_new_for_address_sync(
      address->c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error.error);
  if (connection == nullptr) {
    logOffOnce("cannot reach the session bus: " + error.text());
    finish();
    result->ok.set_value(false);
    return;
  }
  // Keeps a dropped bus connection from terminating the process.
  g_dbus_connection_set_exit_on_close(connection, FALSE);
  node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  // The properties are read-only, so no setter is given; the user data is this, which the Bus
  // callbacks cast back.
  static const GDBusInterfaceVTable vtable = {&Bus::methodCall, &Bus::getProperty, nullptr, {}};
  // Index 0 is the root interface and 1 the player interface, in the order of kIntrospection.
  for (int i = 0; i < 2; ++i)
    registrations[i] = g_dbus_connection_register_object(connection, kObjectPath, node->interfaces[i], &vtable, this,
                                                         nullptr, &error.error);
  // A second running copy keeps the plain name: this one takes a name of
  // its own, as the media-controls convention allows.
  bool named = false;
  // Tries the plain name, then one with the pid appended: pid 4242 gives
  // org.mpris.MediaPlayer2.petrel.instance4242. A failed or timed-out call just moves on to the
  // next name.
  for (const std::string& name :
       {std::string(kBusName), std::string(kBusName) + ".instance" + std::to_string(getpid())}) {
    GVariant* reply =
        g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "RequestName", g_variant_new("(su)", name.c_str(), 4u /* do not queue */),
                                    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kBusTimeoutMs, nullptr, nullptr);
    if (reply == nullptr) continue;
    guint32 answer = 0;
    g_variant_get(reply, "(u)", &answer);
    g_variant_unref(reply);
    if (answer == 1 || answer == 4) {  // primary owner, or already the owner
      named = true;
      break;
    }
  }
  // All three must hold; otherwise the failure is logged once, everything is released, and start()
  // is told false so it joins the thread.
  if (registrations[0] == 0 || registrations[1] == 0 || !named) {
    logOffOnce(named ? "cannot publish the player objects: " + error.text() : "cannot take a bus name");
    finish();
    result->ok.set_value(false);
    return;
  }
  // connection_ is set under the mutex, and context_ and loop_ are written before the promise is
  // fulfilled, so start() and later stop() see them once get() returns.
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  {
    std::lock_guard lock(connectionMutex_);
    connection_ = connection;
  }
  context_ = context;
  loop_ = loop;
  result->ok.set_value(true);
  g_main_loop_run(loop);
  {
    // Cleared under the mutex before finish() closes the connection, so a concurrent
    // publishChanges() either completes its emit first or sees nullptr.
    std::lock_guard lock(connectionMutex_);
    connection_ = nullptr;
  }
  g_main_loop_unref(loop);
  finish();
}

// The properties a change of the now-playing information moves.
void MprisService::publishChanges() {
  // Runs on the publishing thread through the center's observer. The lock is held through the
  // emit, so serve() cannot close the connection while it runs.
  std::lock_guard lock(connectionMutex_);
  if (connection_ == nullptr) return;
  GVariantBuilder changed;
  g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
  // Only status, rate and metadata are signalled; Position is not sent here and is computed fresh
  // on each getProperty.
  g_variant_builder_add(&changed, "{sv}", "PlaybackStatus", g_variant_new_string(Bus::playbackStatus(center_)));
  g_variant_builder_add(&changed, "{sv}", "Rate", Bus::playerProperty(center_, "Rate"));
  g_variant_builder_add(&changed, "{sv}", "Metadata", Bus::metadata(center_));
  // A null destination makes this a broadcast signal.
  g_dbus_connection_emit_signal(connection_, nullptr, kObjectPath, "org.freedesktop.DBus.Properties",
                                "PropertiesChanged", g_variant_new("(sa{sv}as)", kPlayerInterface, &changed, nullptr),
                                nullptr);
}

}  // namespace mediactl
