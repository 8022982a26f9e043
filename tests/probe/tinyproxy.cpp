/*
 * Runs tinyproxy as a child on a loopback port, configured from a file in a fresh temporary
 * directory. start picks a free port, writes the config, spawns the binary with stdout and stderr
 * sent to /dev/null, then polls the port until it accepts a connection, the child exits or five
 * seconds pass. The destructor stops the child and deletes the directory; requests_logged reads
 * the log kept there.
 */
#include "tinyproxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace probe_test {
namespace {

constexpr const char* kBinary = "/usr/bin/tinyproxy";

// Binds to port 0 so the kernel picks a port, then closes the socket; the port is only known to
// have been free at that moment.
int free_loopback_port() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), length);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// One connect attempt; success means something listens on the port.
bool accepts_connections(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

}  // namespace

std::unique_ptr<Tinyproxy> Tinyproxy::start(std::string* why) {
  if (access(kBinary, X_OK) != 0) {
    *why = "tinyproxy is not installed (apt-get install tinyproxy)";
    return nullptr;
  }
  std::unique_ptr<Tinyproxy> proxy(new Tinyproxy);
  char dir_template[] = "/tmp/lumora-tinyproxy-XXXXXX";
  // mkdtemp fills in the XXXXXX in place, so dir_template then holds the created path.
  if (mkdtemp(dir_template) == nullptr) {
    *why = "no temporary directory";
    return nullptr;
  }
  // Once dir_ is set, any later early return still lets the destructor remove the directory.
  proxy->dir_ = dir_template;
  chmod(proxy->dir_.c_str(), 0777);  // its log is written after it drops to "nobody"
  proxy->port_ = free_loopback_port();

  const std::string config = proxy->dir_ + "/tinyproxy.conf";
  {
    std::ofstream out(config);
    out << "Port " << proxy->port_ << "\n"
        << "Listen 127.0.0.1\n"
        << "Timeout 30\n"
        << "MaxClients 64\n"
        << "LogFile \"" << proxy->dir_ << "/tinyproxy.log\"\n"
        << "LogLevel Connect\n";
    // No ConnectPort line: CONNECT is allowed to any port, as the test
    // servers listen on ephemeral ones.
    if (geteuid() == 0) out << "User nobody\nGroup nogroup\n";
  }
  // -d keeps tinyproxy in the foreground, so pid_ is the proxy itself and the destructor's SIGTERM
  // and waitpid reach it.
  const char* argv[] = {kBinary, "-d", "-c", config.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int spawned = posix_spawn(&proxy->pid_, kBinary, &actions, nullptr,
                                  const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    // Reset so the destructor does not signal a process that never started.
    proxy->pid_ = -1;
    *why = "cannot start tinyproxy";
    return nullptr;
  }
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!accepts_connections(proxy->port_)) {
    // waitpid with WNOHANG returns non-zero once the child has exited, ending the wait early
    // instead of after five seconds.
    if (std::chrono::steady_clock::now() > give_up || waitpid(proxy->pid_, nullptr, WNOHANG) != 0) {
      *why = "tinyproxy did not come up";
      return nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return proxy;
}

// Waits for the child after SIGTERM so it is reaped, then removes the directory and its log,
// ignoring errors.
Tinyproxy::~Tinyproxy() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  if (!dir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
}

// Counts marker lines afresh from the log at each call; a missing log gives 0.
int Tinyproxy::requests_logged() const {
  std::ifstream in(dir_ + "/tinyproxy.log");
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    if (line.find("Request (file descriptor") != std::string::npos) ++count;
  }
  return count;
}

}  // namespace probe_test
