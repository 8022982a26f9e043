// Debian's tinyproxy as a real HTTP proxy on loopback: started as a child
// process in the foreground with a config file of its own, as an
// unprivileged user when the tests run as root, and stopped by the object's
// destructor.
#pragma once

#include <memory>
#include <string>

#include <sys/types.h>

namespace probe_test {

class Tinyproxy {
 public:
  // Null (and `why` says why) when tinyproxy is not installed or does not
  // come up within a few seconds.
  static std::unique_ptr<Tinyproxy> start(std::string* why);
  ~Tinyproxy();

  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // How many requests (CONNECTs and forwarded GETs) it has logged.
  int requests_logged() const;

 private:
  Tinyproxy() = default;
  pid_t pid_ = -1;
  int port_ = 0;
  std::string dir_;
};

}  // namespace probe_test
