#include "proxy_daemon.h"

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
#include <functional>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace probe_test {
namespace {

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

struct ProxyDaemon::Launch {
  const char* name;
  const char* binary;
  const char* package;
  // The config file's text for a daemon on `port` that logs to dir/<name>.log.
  std::function<std::string(int port, const std::string& dir)> config;
  // Its command line, given the config file.
  std::function<std::vector<std::string>(const std::string& config)> arguments;
  const char* log_marker;
};

std::unique_ptr<ProxyDaemon> ProxyDaemon::start(const Launch& launch, std::string* why) {
  if (access(launch.binary, X_OK) != 0) {
    *why = std::string(launch.name) + " is not installed (apt-get install " + launch.package + ")";
    return nullptr;
  }
  std::unique_ptr<ProxyDaemon> proxy(new ProxyDaemon);
  char dir_template[] = "/tmp/lumora-proxy-XXXXXX";
  if (mkdtemp(dir_template) == nullptr) {
    *why = "no temporary directory";
    return nullptr;
  }
  proxy->dir_ = dir_template;
  chmod(proxy->dir_.c_str(), 0777);  // its log may be written after it drops to "nobody"
  proxy->port_ = free_loopback_port();
  proxy->log_marker_ = launch.log_marker;
  proxy->log_ = proxy->dir_ + "/" + launch.name + ".log";

  const std::string config = proxy->dir_ + "/" + launch.name + ".conf";
  std::ofstream(config) << launch.config(proxy->port_, proxy->dir_);
  const std::vector<std::string> arguments = launch.arguments(config);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int spawned = posix_spawn(&proxy->pid_, launch.binary, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    proxy->pid_ = -1;
    *why = std::string("cannot start ") + launch.name;
    return nullptr;
  }
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!accepts_connections(proxy->port_)) {
    if (std::chrono::steady_clock::now() > give_up || waitpid(proxy->pid_, nullptr, WNOHANG) != 0) {
      *why = std::string(launch.name) + " did not come up";
      return nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return proxy;
}

std::unique_ptr<ProxyDaemon> ProxyDaemon::start_tinyproxy(std::string* why) {
  const Launch launch{
      "tinyproxy", "/usr/bin/tinyproxy", "tinyproxy",
      [](int port, const std::string& dir) {
        std::ostringstream out;
        out << "Port " << port << "\n"
            << "Listen 127.0.0.1\n"
            << "Timeout 30\n"
            << "MaxClients 64\n"
            << "LogFile \"" << dir << "/tinyproxy.log\"\n"
            << "LogLevel Connect\n";
        // No ConnectPort line: CONNECT is allowed to any port, as the test
        // servers listen on ephemeral ones.
        if (geteuid() == 0) out << "User nobody\nGroup nogroup\n";
        return out.str();
      },
      [](const std::string& config) {
        return std::vector<std::string>{"/usr/bin/tinyproxy", "-d", "-c", config};
      },
      "Request (file descriptor"};
  return start(launch, why);
}

std::unique_ptr<ProxyDaemon> ProxyDaemon::start_dante(std::string* why) {
  const Launch launch{
      "danted", "/usr/sbin/danted", "dante-server",
      [](int port, const std::string& dir) {
        std::ostringstream out;
        out << "logoutput: " << dir << "/danted.log\n"
            << "internal: 127.0.0.1 port = " << port << "\n"
            << "external: 127.0.0.1\n"
            << "socksmethod: none\n"
            << "clientmethod: none\n";
        if (geteuid() == 0) out << "user.privileged: root\nuser.unprivileged: nobody\n";
        out << "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
            << "socks pass { from: 127.0.0.0/8 to: 0.0.0.0/0 log: connect }\n";
        return out.str();
      },
      // One process, in the foreground.
      [](const std::string& config) {
        return std::vector<std::string>{"/usr/sbin/danted", "-f", config, "-N", "1"};
      },
      "tcp/connect ["};
  return start(launch, why);
}

ProxyDaemon::~ProxyDaemon() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  if (!dir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
}

int ProxyDaemon::requests_logged() const {
  std::ifstream in(log_);
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    if (line.find(log_marker_) != std::string::npos) ++count;
  }
  return count;
}

}  // namespace probe_test
