// A loopback HTTP or HTTPS server that misbehaves on purpose: it answers
// each connection with a script of timed writes chosen from the request, and
// records what the client sent and did. One thread per connection; stopping
// the server (or destroying it) ends them all.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <openssl/ssl.h>

#include "test_pki.h"

namespace probe_test {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// What the server sends on one connection: each write at its time counted
// from the accept, then the connection is closed or kept open and silent
// (until the client goes away) as a server with a slow body or no answer.
struct Script {
  struct Write {
    milliseconds at;
    std::string bytes;
  };
  std::vector<Write> writes;
  bool hang_up = true;
  // When set, the times count from here instead of from the accept.
  std::optional<Clock::time_point> from = std::nullopt;
  // After the writes: these bytes again and again, as fast as the client
  // takes them, until it goes away.
  std::string repeat = {};
  // After the writes: the connection becomes a tunnel to this port on
  // 127.0.0.1, as a proxy's after a CONNECT, until either end closes.
  std::optional<int> tunnel_to = std::nullopt;
};

struct TlsOptions {
  Identity identity;
  int max_version = 0;       // e.g. TLS1_1_VERSION for an outdated server
  bool refuse_alpn = false;  // ends every handshake with a fatal alert
};

// What one connection saw.
struct Connection {
  Clock::time_point accepted;
  bool handshake_done = false;
  bool resumed = false;                    // the client resumed a TLS session
  std::string server_name;                 // SNI
  std::vector<std::string> alpn_offered;   // the client's ALPN list
  std::vector<int> versions_offered;       // its supported_versions, in order
  int tls_version = 0;                     // negotiated
  std::string request;                     // bytes up to the blank line, or "<tls>"
  std::size_t bytes_sent = 0;              // by the script's writes and repeats
  std::optional<Clock::time_point> client_gone;
};

// Chooses the script from the request head (or "<tls>" when a plain server
// receives a TLS handshake, "" when nothing came). Runs on connection threads.
using Router = std::function<Script(const std::string& request)>;

class TestServer {
 public:
  TestServer(std::optional<TlsOptions> tls, Router router);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  int port() const { return port_; }
  std::vector<Connection> connections() const;
  // Waits until connection `index` exists and the client has gone, or until
  // `timeout`; true if it went.
  bool wait_client_gone(std::size_t index, milliseconds timeout) const;
  void stop();

 private:
  void accept_loop();
  void serve(int fd, std::size_t index);
  // Sleeps until `until`, or returns early (false) when the client goes or
  // the server stops.
  bool wait(int fd, SSL* ssl, std::optional<Clock::time_point> until, std::size_t index);
  void repeat(int fd, SSL* ssl, const std::string& bytes, std::size_t index);
  void tunnel(int fd, SSL* ssl, int port, std::size_t index);
  void record(std::size_t index, const std::function<void(Connection&)>& change);

  std::shared_ptr<SSL_CTX> ctx_;
  Router router_;
  int listener_ = -1;
  int wakeup_ = -1;  // eventfd, readable once stopping
  int port_ = 0;
  std::thread acceptor_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool stopping_ = false;
  std::vector<int> open_fds_;
  std::vector<std::thread> workers_;
  std::vector<Connection> connections_;
};

// A port on 127.0.0.1 that refuses connections (bound, never listening) for
// as long as the object lives.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace probe_test
