// Debian's proxy daemons as real proxies on loopback: tinyproxy (HTTP) and
// Dante (SOCKS 4 and 5), each started as a child process in the foreground
// with a config file of its own, as an unprivileged user when the tests run
// as root, and stopped by the object's destructor.
#pragma once

#include <memory>
#include <string>

#include <sys/types.h>

namespace probe_test {

class ProxyDaemon {
 public:
  // Null (and `why` says why) when the daemon is not installed or does not
  // come up within a few seconds.
  static std::unique_ptr<ProxyDaemon> start_tinyproxy(std::string* why);
  static std::unique_ptr<ProxyDaemon> start_dante(std::string* why);
  ~ProxyDaemon();

  int port() const { return port_; }
  // Its address as a proxy variable names it, with `scheme`.
  std::string url(const std::string& scheme = "http") const {
    return scheme + "://127.0.0.1:" + std::to_string(port_);
  }
  // How many requests (CONNECTs, forwarded GETs, SOCKS connects) it has
  // logged.
  int requests_logged() const;

 private:
  struct Launch;
  static std::unique_ptr<ProxyDaemon> start(const Launch& launch, std::string* why);
  ProxyDaemon() = default;
  pid_t pid_ = -1;
  int port_ = 0;
  std::string dir_;
  std::string log_;
  std::string log_marker_;  // in a line of its log that stands for one request
};

}  // namespace probe_test
