// The FTP server against real clients on 127.0.0.1: Python's ftplib in
// passive and active mode, curl and lftp; and its refusals (hidden and
// locked names, paths out of the root, bounce attempts, unfinished uploads,
// floods, crowds, a server that crashes or runs out of descriptors).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include "platform/net/DocumentsFtpRules.h"
#include "tests/platform/net/ftp/FtpTestServer.h"
#include "tests/support/Deadline.h"
#include "tests/support/Subprocess.h"
#include "tests/support/TempDir.h"

namespace {

using testsupport::readFile;
using testsupport::Subprocess;
using testsupport::writeFile;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The servers' shared guard of the library root with the library's rules
// in small: "record" (and every dot-file) hidden, the folders in `locked`
// locked.
struct LibraryLikeRules {
  // Holds full paths such as documents + "/Locked", not bare names; the isLocked lambda reads this
  // set on every call, so entries may be added before or after over().
  std::set<std::string> locked;
  std::unique_ptr<net::DocumentsFtpRules> rules;
  // Builds a new DocumentsFolder over root and uploads, replaces any rule set made by an earlier
  // call, and returns a pointer that this struct keeps owning.
  const net::FtpAccessRules* over(const std::string& root, const std::string& uploads) {
    net::DocumentsFolder::Policy policy;
    // This policy hides only the exact name "record".
    policy.isHiddenName = [](std::string_view name) { return name == "record"; };
    policy.isLocked = [this](const std::string& path) { return locked.contains(path); };
    rules =
        std::make_unique<net::DocumentsFtpRules>(std::make_shared<net::DocumentsFolder>(root, uploads, policy), policy);
    return rules.get();
  }
};

struct PeerResult {
  int status;
  std::string out, err;
};

// Runs argv as a child and captures its output; a peer gets 90 seconds unless the caller passes
// another limit.
PeerResult runPeer(std::vector<std::string> argv, std::chrono::seconds limit = std::chrono::seconds(90)) {
  PeerResult r{};
  r.status = Subprocess::run(std::move(argv), &r.out, &r.err, limit);
  return r;
}

PeerResult ftplibScenario(const std::string& scenario, uint16_t port, const std::string& mode,
                          const std::vector<std::string>& extra = {}) {
  // The system's interpreter when there is one: version-manager shims take seconds to start.
  const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  // The script receives the scenario, the port and the mode, then any extra arguments such as a
  // pid or a folder.
  std::vector<std::string> argv{python, FTP_PEER_SCRIPT, scenario, std::to_string(port), mode};
  argv.insert(argv.end(), extra.begin(), extra.end());
  return runPeer(argv);
}

// The server in a process of its own, which a test may kill.
struct ServerProcess {
  explicit ServerProcess(std::vector<std::string> args)
      : process([&] {
          args.insert(args.begin(), FTP_SERVE);
          return args;
        }()) {
    testsupport::Deadline(std::chrono::seconds(20)).waitFor([&] {
      // Polls for up to 20 seconds until the child prints its pid and port or has ended; port
      // stays 0 if the line never came, which the tests check before using it.
      return std::sscanf(process.out().c_str(), "pid %d port %hu", &pid, &port) == 2 || process.wait(0ms);
    });
  }
  // CPU seconds the process has used so far (utime and stime, the 14th
  // and 15th fields of its stat, counted after the command's parenthesis).
  double cpuSeconds() const {
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    // The command name in parentheses may hold spaces, so fields are split after the last ')',
    // where field 3 (the state) begins.
    std::istringstream fields(stat.substr(stat.rfind(')') + 1));
    std::string skipped;
    // Eleven reads skip fields 3 through 13, leaving utime and stime next.
    for (int field = 3; field < 14; ++field) fields >> skipped;
    unsigned long long user = 0, system = 0;
    fields >> user >> system;
    // Converts clock ticks to seconds, e.g. 25 ticks at 100 ticks per second is 0.25.
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
  Subprocess process;
  int pid = 0;
  uint16_t port = 0;
};

// Every entry under root, hidden ones included, as relative paths. The
// server may remove a file while this looks: the path is taken as listed,
// never resolved on disk.
std::set<std::string> everything(const std::string& root) {
  std::set<std::string> out;
  // Recurses into folders and keeps dot-names, giving paths such as "Kept/final.bin".
  for (const auto& e : fs::recursive_directory_iterator(root)) out.insert(e.path().lexically_relative(root).string());
  return out;
}

bool hasPartFile(const std::string& root) {
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.path().filename().string().ends_with(".part")) return true;
  return false;
}

class FtpServerPeers : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    // The uploads folder passed to the rules sits beside Documents, outside the served root.
    documents = tmp.file("Documents");
    fs::create_directories(documents);
  }
  testsupport::TempDir tmp;
  std::string documents;
  LibraryLikeRules rules;
};

TEST_P(FtpServerPeers, FtplibStoresListsFetchesResumesRenamesAndDeletes) {
  testsupport::FtpTestServer server(documents, rules.over(documents, tmp.file("uploads")));
  ASSERT_TRUE(server.running()) << server.error();
  PeerResult r = ftplibScenario("roundtrip", server.port(), GetParam());
  ASSERT_EQ(r.status, 0) << r.err;

  std::string payload;
  // Every byte value from 0 to 255, 4096 times, then "tail": 1048580 bytes, so any changed byte or
  // line-end conversion shows.
  for (int i = 0; i < 4096; ++i)
    for (int b = 0; b < 256; ++b) payload.push_back(static_cast<char>(b));
  payload += "tail";
  // Only these two entries remain in Documents, hidden ones included.
  EXPECT_EQ(everything(documents), (std::set<std::string>{"Kept", "Kept/final.bin"}));
  EXPECT_EQ(readFile(documents + "/Kept/final.bin"), payload);
  EXPECT_GT(server.changes(), 0);
}

TEST_P(FtpServerPeers, HiddenLockedAndOutsideNamesAreNeitherShownServedNorChanged) {
  writeFile(tmp.file("outside.txt"), "outside");
  writeFile(documents + "/record", "records");
  writeFile(documents + "/.secret", "secret");
  writeFile(documents + "/visible.mp4", "visible");
  fs::create_directories(documents + "/Locked");
  fs::create_directories(documents + "/Open");
  fs::create_directories(documents + "/.hidden-folder");
  writeFile(documents + "/Locked/inner.mp4", "inner");
  // Two links that lead out of the root, one to a folder and one to a file.
  fs::create_directory_symlink(tmp.path(), documents + "/escape");
  fs::create_symlink(tmp.file("outside.txt"), documents + "/link-out");
  // Locked by full path, the form LibraryLikeRules compares.
  rules.locked.insert(documents + "/Locked");
  const std::set<std::string> before = everything(documents);

  testsupport::FtpTestServer server(documents, rules.over(documents, tmp.file("uploads")));
  ASSERT_TRUE(server.running()) << server.error();
  PeerResult r = ftplibScenario("refusals", server.port(), GetParam());
  ASSERT_EQ(r.status, 0) << r.err;

  // Nothing in Documents was added, removed or renamed, the file outside is unchanged, nothing was
  // moved out of the root, and the server counted no change.
  EXPECT_EQ(everything(documents), before);
  EXPECT_EQ(readFile(tmp.file("outside.txt")), "outside");
  EXPECT_FALSE(fs::exists(tmp.file("moved.mp4")));
  EXPECT_EQ(server.changes(), 0);
}

TEST_P(FtpServerPeers, AbortedUploadLeavesNothingInDocuments) {
  testsupport::FtpTestServer server(documents, rules.over(documents, tmp.file("uploads")));
  ASSERT_TRUE(server.running()) << server.error();
  PeerResult r = ftplibScenario("abort", server.port(), GetParam());
  ASSERT_EQ(r.status, 0) << r.err;
  // Not even a hidden partial file is left.
  EXPECT_EQ(everything(documents), std::set<std::string>{});
}

TEST_P(FtpServerPeers, AnUploadCutOffByItsClientsEndIsDroppedAndAConfirmedOneKept) {
  // A client killed mid-upload ends its data connection as a finished one
  // would; its control connection, gone first, tells them apart. Once the
  // 226 is sent the file is stored, whether the client reads it or not.
  const struct {
    const char* scenario;
    std::set<std::string> stored;
  } cases[] = {
      {"vanish", {}},               // killed mid-upload: both connections end at once
      {"hangup", {}},               // the control connection ends before the data
      {"unread", {"sent.bin"}},     // leaves once the 226 is there, without reading it
      {"readleave", {"kept.bin"}},  // reads the 226, then leaves without QUIT
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scenario);
    // Each case gets its own root, so what one case leaves cannot count for another.
    const std::string root = tmp.file(std::string("Documents-") + c.scenario);
    fs::create_directories(root);
    testsupport::FtpTestServer server(root, rules.over(root, tmp.file("uploads")));
    ASSERT_TRUE(server.running()) << server.error();
    PeerResult r = ftplibScenario(c.scenario, server.port(), GetParam());
    ASSERT_EQ(r.status, 0) << r.err;
    // The server notices the end of both connections on its own thread.
    std::set<std::string> left;
    testsupport::Deadline(std::chrono::seconds(20)).waitFor([&] {
      left = everything(root);
      return left == c.stored;
    });
    EXPECT_EQ(left, c.stored);
    // One change is counted for each kept file and none for a dropped upload.
    EXPECT_EQ(server.changes(), static_cast<int>(c.stored.size()));
  }
}

TEST_P(FtpServerPeers, AConfirmedUploadHasItsNameWhileTheClientStaysConnected) {
  testsupport::FtpTestServer server(documents, rules.over(documents, tmp.file("uploads")));
  ASSERT_TRUE(server.running()) << server.error();
  // Documents is passed so the script can look on disk while its connection is still open.
  PeerResult r = ftplibScenario("stayopen", server.port(), GetParam(), {documents});
  EXPECT_EQ(r.status, 0) << r.err;
}

// Each peer test runs once with the client in passive mode and once in active mode.
INSTANTIATE_TEST_SUITE_P(Modes, FtpServerPeers, ::testing::Values("passive", "active"));

class FtpServerRefusals : public FtpServerPeers {};

TEST_F(FtpServerRefusals, BounceTargetsAndStrangersOnThePassivePortAreRefused) {
  writeFile(documents + "/visible.mp4", "visible");
  testsupport::FtpTestServer server(documents, rules.over(documents, tmp.file("uploads")));
  ASSERT_TRUE(server.running()) << server.error();
  PeerResult r = ftplibScenario("bounce", server.port(), "passive");
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(FtpServerRefusals, StartFailsWhenThePortIsTakenOrTheRootIsMissing) {
  testsupport::FtpTestServer first(documents, rules.over(documents, tmp.file("uploads")));
  ASSERT_TRUE(first.running());
  base::RunLoop loop;
  net::FtpServer::Options options;
  options.bindAddress = "127.0.0.1";
  options.port = first.port();
  options.root = documents;
  std::string error;
  // The port is held by first, so a second server on it must fail with an error that names the
  // port.
  EXPECT_EQ(net::FtpServer::start(loop, options, &error), nullptr);
  EXPECT_NE(error.find("port"), std::string::npos) << error;

  options.port = 0;
  options.root = tmp.file("missing");
  EXPECT_EQ(net::FtpServer::start(loop, options, &error), nullptr);

  options.root = documents;
  options.commandTablePath = tmp.file("none.plist");
  EXPECT_EQ(net::FtpServer::start(loop, options, &error), nullptr);
  // A missing command table also stops the start, with an error naming the file.
  EXPECT_NE(error.find("ftp_commands.plist missing"), std::string::npos) << error;
}

TEST_F(FtpServerRefusals, PartFilesLeftByAnEarlierRunAreRemovedAtStart) {
  fs::create_directories(documents + "/Movies");
  // Only the name made of .ftp-, sixteen hex digits and .part is removed, in subfolders too; a
  // name with a further suffix or another middle part is kept.
  writeFile(documents + "/Movies/.ftp-0123456789abcdef.part", "cut off");
  writeFile(documents + "/.ftp-0123456789abcdef.part.mp4", "a user's file");
  writeFile(documents + "/.ftp-notours.part", "a user's file");
  testsupport::FtpTestServer server(documents, rules.over(documents, tmp.file("uploads")));
  ASSERT_TRUE(server.running()) << server.error();
  EXPECT_EQ(everything(documents),
            (std::set<std::string>{"Movies", ".ftp-0123456789abcdef.part.mp4", ".ftp-notours.part"}));
}

TEST_F(FtpServerRefusals, AConfirmedUploadOutlivesAServerCrashAndAnUnfinishedOneGoesAtRestart) {
  ServerProcess crashing({documents});
  ASSERT_NE(crashing.port, 0) << crashing.process.err();
  // The scenario gets the server's pid; the server must then end by SIGKILL, which the wait
  // reports as 128 + SIGKILL.
  PeerResult r = ftplibScenario("crash", crashing.port, "passive", {std::to_string(crashing.pid)});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(crashing.process.wait(20s), 128 + SIGKILL);
  // What the crash left: the confirmed file, and the cut one under its hidden name.
  const std::set<std::string> left = everything(documents);
  EXPECT_TRUE(left.contains("confirmed.bin"));
  // Two entries: the confirmed file and the hidden partial one.
  EXPECT_EQ(left.size(), 2u);

  testsupport::FtpTestServer restarted(documents, rules.over(documents, tmp.file("uploads")));
  ASSERT_TRUE(restarted.running()) << restarted.error();
  // Starting again removes the partial file and leaves the confirmed one.
  EXPECT_EQ(everything(documents), std::set<std::string>{"confirmed.bin"});
  // Compared with == so a failure does not print two 300000-byte strings.
  EXPECT_TRUE(readFile(documents + "/confirmed.bin") == std::string(300000, 'c'));
}

TEST_F(FtpServerRefusals, AFloodingClientThatReadsNoReplyNeitherStallsOthersNorLosesAReply) {
  testsupport::FtpTestServer server(documents, rules.over(documents, tmp.file("uploads")));
  ASSERT_TRUE(server.running()) << server.error();
  PeerResult r = ftplibScenario("flood", server.port(), "passive");
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(FtpServerRefusals, AnOverLongCommandLineIsRefusedAndTheSessionGoesOn) {
  testsupport::FtpTestServer server(documents, rules.over(documents, tmp.file("uploads")));
  ASSERT_TRUE(server.running()) << server.error();
  PeerResult r = ftplibScenario("longline", server.port(), "passive");
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(FtpServerRefusals, ManyIdleConnectionsOfOneAddressLeaveOthersTheirGreeting) {
  testsupport::FtpTestServer server(documents, rules.over(documents, tmp.file("uploads")));
  ASSERT_TRUE(server.running()) << server.error();
  PeerResult r = ftplibScenario("crowd", server.port(), "passive", {"1100"});
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(FtpServerRefusals, WithNoDescriptorFreeTheServerWaitsWithoutSpinningAndGreetsLater) {
  // The flag makes the server take every free descriptor once it listens, with its limit lowered
  // to at most 256.
  ServerProcess starved({documents, "--starve-descriptors"});
  ASSERT_NE(starved.port, 0) << starved.process.err();
  // A client comes while no descriptor is free: it waits in the listen queue.
  Subprocess client({"python3", "-c",
                     "import socket,sys; s=socket.create_connection(('127.0.0.1'," + std::to_string(starved.port) +
                         "),timeout=60); print('connected', flush=True); sys.stdout.write(s.recv(100).decode())"});
  // The kernel completes the connection in the listen queue while the server cannot accept, so the
  // client prints "connected" before any greeting.
  ASSERT_TRUE(testsupport::Deadline(30s).waitFor([&] { return client.out().starts_with("connected"); }))
      << client.err();
  const double before = starved.cpuSeconds();
  std::this_thread::sleep_for(2s);
  const double used = starved.cpuSeconds() - before;
  // A loop spinning on the refused accept burns what the machine gives it:
  // a third of a second or more of these two, even on a busy machine.
  EXPECT_LT(used, 0.1) << "CPU seconds in two seconds of starvation";
  // SIGUSR1 makes the server give its descriptors back; the waiting client must then receive the
  // 220 greeting right after "connected".
  starved.process.signal(SIGUSR1);
  ASSERT_EQ(client.wait(30s), 0) << client.err();
  EXPECT_NE(client.out().find("connected\n220"), std::string::npos) << client.out();
}

TEST_F(FtpServerRefusals, AClientThatStaysSilentIsLetGo) {
  testsupport::FtpTestServer server(documents, rules.over(documents, tmp.file("uploads")), std::chrono::seconds(1));
  ASSERT_TRUE(server.running()) << server.error();
  PeerResult r = ftplibScenario("idle", server.port(), "passive");
  EXPECT_EQ(r.status, 0) << r.err;
}

// ---- curl --------------------------------------------------------------------

class FtpServerCurl : public FtpServerPeers {
 protected:
  void SetUp() override {
    FtpServerPeers::SetUp();
    // Started only after the base SetUp has made Documents.
    server = std::make_unique<testsupport::FtpTestServer>(documents, rules.over(documents, tmp.file("uploads")));
    ASSERT_TRUE(server->running()) << server->error();
  }
  uint16_t serverPort() const { return server->port(); }
  PeerResult curl(std::vector<std::string> args) {
    // -sS hides progress but keeps errors; each call is limited to 60 seconds and logs in as user
    // a with password b.
    std::vector<std::string> argv{"curl", "-sS", "--max-time", "60", "-u", "a:b"};
    argv.insert(argv.end(), args.begin(), args.end());
    return runPeer(argv);
  }
  std::string url(uint16_t port, const std::string& path) { return "ftp://127.0.0.1:" + std::to_string(port) + path; }
  std::unique_ptr<testsupport::FtpTestServer> server;
};

TEST_P(FtpServerCurl, UploadsListsDownloadsAndResumesBothWays) {
  // Passive through EPSV, active through EPRT.
  std::vector<std::string> mode =
      GetParam() == "passive" ? std::vector<std::string>{"--ftp-pasv"} : std::vector<std::string>{"-P", "127.0.0.1"};
  auto with = [&](std::vector<std::string> args) {
    args.insert(args.begin(), mode.begin(), mode.end());
    return curl(args);
  };
  std::string payload(3 << 20, '\0');
  // Byte i is (i * 7919) >> 5 cut to a char, e.g. byte 1 is 7919 >> 5 = 247; 3 << 20 makes 3145728
  // bytes.
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>((i * 7919) >> 5);
  writeFile(tmp.file("local.bin"), payload);
  // A partial upload, then curl resumes it (SIZE, then APPE).
  writeFile(tmp.file("half.bin"), payload.substr(0, 1000000));

  // -v writes curl's commands to stderr with a "> " prefix, which is how the mode check below sees
  // EPSV or EPRT; --ftp-create-dirs makes /up.
  PeerResult r = with({"-v", "-T", tmp.file("half.bin"), url(serverPort(), "/up/clip.bin"), "--ftp-create-dirs"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find(GetParam() == "passive" ? "> EPSV" : "> EPRT |1|127.0.0.1|"), std::string::npos) << r.err;
  r = with({"-C", "-", "-T", tmp.file("local.bin"), url(serverPort(), "/up/clip.bin")});
  ASSERT_EQ(r.status, 0) << r.err;
  // The first 1000000 bytes plus the resumed rest must equal the whole payload.
  EXPECT_EQ(readFile(documents + "/up/clip.bin"), payload);

  r = with({"--list-only", url(serverPort(), "/up/")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "clip.bin\n");  // curl turns the ASCII listing's CR LF into the local line end

  r = with({"-o", tmp.file("back.bin"), url(serverPort(), "/up/clip.bin")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(tmp.file("back.bin")), payload);

  // A download cut short, resumed with REST.
  writeFile(tmp.file("partial.bin"), payload.substr(0, 123457));
  // -C - makes curl continue from the 123457 bytes already in the local file.
  r = with({"-C", "-", "-o", tmp.file("partial.bin"), url(serverPort(), "/up/clip.bin")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(tmp.file("partial.bin")), payload);
  // Neither transfer left a .part file in Documents.
  EXPECT_TRUE(!hasPartFile(documents));
}

INSTANTIATE_TEST_SUITE_P(Modes, FtpServerCurl, ::testing::Values("passive", "active"));

// ---- lftp --------------------------------------------------------------------

TEST_F(FtpServerRefusals, LftpMirrorsBothWaysOverMlsd) {
  const std::string local = tmp.file("local");
  // A folder name with a space and a file name with non-ASCII characters check name handling in
  // both directions.
  fs::create_directories(local + "/Season 1");
  writeFile(local + "/Season 1/e01.mkv", std::string(200000, 'a'));
  writeFile(local + "/Season 1/e02.mkv", std::string(300001, 'b'));
  writeFile(local + "/notes – ünïcode.txt", "text");
  testsupport::FtpTestServer server(documents, rules.over(documents, tmp.file("uploads")));
  ASSERT_TRUE(server.running()) << server.error();
  const std::string log = tmp.file("lftp.log");
  // lftp uploads the local tree to /Shows with mirror -R, downloads it back into tmp/back, then
  // sends FEAT; the debug log at level 9 records the commands and replies.
  const std::string script = "set ftp:passive-mode on; set net:max-retries 1; set xfer:clobber on; debug -o " + log +
                             " 9; open -u a,b -p " + std::to_string(server.port()) + " 127.0.0.1; mirror -R " + local +
                             " /Shows; mirror /Shows " + tmp.file("back") + "; quote FEAT; bye";
  PeerResult r = runPeer({"lftp", "-c", script});
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_EQ(readFile(documents + "/Shows/Season 1/e02.mkv"), std::string(300001, 'b'));
  EXPECT_EQ(readFile(documents + "/Shows/notes – ünïcode.txt"), "text");
  EXPECT_EQ(readFile(tmp.file("back") + "/Season 1/e01.mkv"), std::string(200000, 'a'));
  EXPECT_EQ(readFile(tmp.file("back") + "/notes – ünïcode.txt"), "text");
  const std::string trace = readFile(log);
  EXPECT_NE(trace.find("MLSD"), std::string::npos);
  // The FEAT reply must list MLST with these four facts, each marked with *.
  EXPECT_NE(trace.find(" MLST type*;size*;modify*;perm*;"), std::string::npos);
  EXPECT_FALSE(hasPartFile(documents));
}

}  // namespace
