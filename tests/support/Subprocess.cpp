/*
 * Spawns a child with posix_spawnp whose input is /dev/null and whose output and error go to files
 * in its own temporary folder, so out() and err() can be read at any time. wait() polls waitpid
 * and caches the status. After that, signal() and the destructor leave the pid alone. run()
 * combines these for one-shot commands.
 */
#include "tests/support/Subprocess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char** environ;

namespace testsupport {

Subprocess::Subprocess(std::vector<std::string> argv) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, dir_.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, dir_.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The child starts with no signals blocked, whatever this thread blocks.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  // posix_spawnp searches PATH for args[0]. The pointers in args point into argv's strings, which
  // live through this call.
  if (posix_spawnp(&pid_, args[0], &actions, &attr, args.data(), environ) != 0) pid_ = -1;
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
}

Subprocess::~Subprocess() {
  // Once status_ is set the child has been reaped and its pid may belong to another process, so it
  // is not killed.
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

void Subprocess::signal(int signo) {
  if (pid_ > 0 && !status_) kill(pid_, signo);
}

std::optional<int> Subprocess::wait(std::chrono::milliseconds timeout) {
  if (status_ || pid_ <= 0) return status_;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int raw = 0;
    pid_t r = waitpid(pid_, &raw, WNOHANG);
    if (r == pid_) {
      // An exit gives its code, a signal gives 128 plus its number: SIGKILL (9) yields 137.
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      return status_;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::string Subprocess::out() const { return readFile(dir_.file("out")); }
std::string Subprocess::err() const { return readFile(dir_.file("err")); }

int Subprocess::run(std::vector<std::string> argv, std::string* out, std::string* err,
                    std::chrono::milliseconds timeout) {
  Subprocess p(std::move(argv));
  if (!p.started()) return -1;
  auto status = p.wait(timeout);
  if (!status) {
    // A child past its timeout is killed, then waited on for up to 5 s more. If it still has no
    // status, the result is -1.
    p.signal(SIGKILL);
    status = p.wait(std::chrono::seconds(5));
  }
  if (out) *out = p.out();
  if (err) *err = p.err();
  return status.value_or(-1);
}

}  // namespace testsupport
