/*
 * Runs a loopback test server. The constructor builds an optional TLS context, binds a listener
 * and starts an accept thread, which gives each accepted socket its own worker thread running
 * serve. serve does the handshake, reads the request head, asks the router for a Script and plays
 * its timed writes, then repeats, tunnels, waits or hangs up. Every fact about a connection
 * reaches connections_ through record under mutex_, which also guards stopping_, open_fds_ and
 * workers_, and changed_ is notified after each change. stop sets stopping_, shuts down open
 * sockets and signals the eventfd so every poll returns, then joins all threads.
 */
#include "test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>

#include <stdexcept>

namespace probe_test {
namespace {

int listen_on_loopback(int* port, bool listen_too) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // getsockname runs last so that address then holds the port the kernel assigned.
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      (listen_too && listen(fd, 256) != 0) ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd);
    throw std::runtime_error("bind/listen on loopback");
  }
  *port = ntohs(address.sin_port);
  return fd;
}

// What the client's hello offered, gathered by the callbacks below.
struct Offered {
  // Protocol names in the client's order.
  std::vector<std::string> alpn;
  // Each entry is a 16-bit version, e.g. bytes 03 04 give 0x0304.
  std::vector<int> versions;
};

// Reads the raw supported_versions extension, a length byte followed by two-byte versions, into
// the Offered hung on the SSL as app data. The list is parsed only if its stated length fits in
// what arrived; it never rejects the hello.
int on_hello(SSL* ssl, int*, void*) {
  auto* offered = static_cast<Offered*>(SSL_get_app_data(ssl));
  const unsigned char* data = nullptr;
  std::size_t length = 0;
  if (offered && SSL_client_hello_get0_ext(ssl, TLSEXT_TYPE_supported_versions, &data, &length) == 1 &&
      length >= 1 && data[0] + 1u <= length) {
    // With data[0] = 4 it reads data[1..2] and data[3..4], then stops at i = 5.
    for (unsigned i = 1; i + 1 <= data[0]; i += 2) offered->versions.push_back(data[i] << 8 | data[i + 1]);
  }
  return SSL_CLIENT_HELLO_SUCCESS;
}

// Records every protocol the client listed, then refuses the handshake when arg is non-null or
// else picks http/1.1 if offered. The list is length-prefixed: "\x02h2\x08http/1.1" yields "h2"
// and "http/1.1".
int on_alpn(SSL* ssl, const unsigned char** out, unsigned char* out_length,
            const unsigned char* in, unsigned int in_length, void* arg) {
  auto* offered = static_cast<Offered*>(SSL_get_app_data(ssl));
  for (unsigned i = 0; i < in_length;) {
    const unsigned length = in[i];
    if (offered) offered->alpn.emplace_back(reinterpret_cast<const char*>(in + i + 1), length);
    i += 1 + length;
  }
  // Recording comes first, so a refused handshake still reports what was offered.
  if (arg != nullptr) return SSL_TLSEXT_ERR_ALERT_FATAL;  // refuse every protocol
  // The server's own list in wire form; sizeof minus one drops the literal's terminating zero.
  static const unsigned char kHttp11[] = "\x08http/1.1";
  unsigned char* chosen = nullptr;
  // Without a match no ALPN is acknowledged and the handshake goes on without a protocol.
  if (SSL_select_next_proto(&chosen, out_length, kHttp11, sizeof kHttp11 - 1, in, in_length) !=
      OPENSSL_NPN_NEGOTIATED) {
    return SSL_TLSEXT_ERR_NOACK;
  }
  *out = chosen;
  return SSL_TLSEXT_ERR_OK;
}

// Builds the context from the leaf, its key, the intermediates sent after it, an optional protocol
// ceiling and the two callbacks. Throws if OpenSSL rejects the identity or a chain certificate.
std::shared_ptr<SSL_CTX> make_ctx(const TlsOptions& options) {
  std::shared_ptr<SSL_CTX> ctx(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
  if (!ctx) throw std::runtime_error("server TLS context");
  // The server presents whatever certificate a case gives it, a SHA-1
  // signed one too: judging it is the client's business.
  SSL_CTX_set_security_level(ctx.get(), 0);
  if (SSL_CTX_use_certificate(ctx.get(), options.identity.cert.get()) != 1 ||
      SSL_CTX_use_PrivateKey(ctx.get(), options.identity.key.get()) != 1) {
    throw std::runtime_error("server TLS identity");
  }
  for (const Cert& intermediate : options.identity.chain) {
    if (SSL_CTX_add1_chain_cert(ctx.get(), intermediate.get()) != 1) throw std::runtime_error("server TLS chain");
  }
  // 0 leaves OpenSSL's default version range.
  if (options.max_version != 0) {
    SSL_CTX_set_max_proto_version(ctx.get(), options.max_version);
    // An old server: let it speak its old protocol at all.
    if (options.max_version < TLS1_2_VERSION) SSL_CTX_set_min_proto_version(ctx.get(), TLS1_VERSION);
  }
  // The refusal flag travels as the callback's arg; on_alpn only tests it for null and never
  // dereferences it.
  SSL_CTX_set_alpn_select_cb(ctx.get(), on_alpn,
                             options.refuse_alpn ? reinterpret_cast<void*>(1) : nullptr);
  SSL_CTX_set_client_hello_cb(ctx.get(), on_hello, nullptr);
  return ctx;
}

}  // namespace

// The context is built first, so a bad identity throws before any socket or thread exists; the
// acceptor starts once listener_ and wakeup_ are set.
TestServer::TestServer(std::optional<TlsOptions> tls, Router router)
    : router_(std::move(router)) {
  if (tls) ctx_ = make_ctx(*tls);
  listener_ = listen_on_loopback(&port_, true);
  wakeup_ = eventfd(0, EFD_CLOEXEC);
  acceptor_ = std::thread([this] { accept_loop(); });
}

TestServer::~TestServer() { stop(); }

// Only the first call acts. Shutting down the open sockets makes blocked reads and writes in the
// workers return. The eventfd write wakes accept_loop and every poll in wait and tunnel, and it
// stays readable because nothing reads it.
void TestServer::stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
    for (const int fd : open_fds_) shutdown(fd, SHUT_RDWR);
  }
  const std::uint64_t one = 1;
  (void)!write(wakeup_, &one, sizeof one);
  changed_.notify_all();
  // Joined before workers_ is taken, so no worker can be added after the swap.
  acceptor_.join();
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mutex_);
    // Workers are joined outside the lock because serve takes mutex_ as it finishes.
    workers.swap(workers_);
  }
  for (auto& worker : workers) worker.join();
  // Descriptors close only after every thread that polls them has ended.
  close(listener_);
  close(wakeup_);
}

// A copy, so callers read a snapshot while workers go on changing the originals.
std::vector<Connection> TestServer::connections() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

bool TestServer::wait_client_gone(std::size_t index, milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] {
    // The size is checked first because connection `index` may not have been accepted yet.
    return index < connections_.size() && connections_[index].client_gone.has_value();
  });
}

// All changes to connections_ go through here under mutex_, since a concurrent push_back could
// move the element; waiters are notified after the lock is dropped. Indices stay valid because
// connections_ only grows.
void TestServer::record(std::size_t index, const std::function<void(Connection&)>& change) {
  {
    std::lock_guard lock(mutex_);
    change(connections_[index]);
  }
  changed_.notify_all();
}

// Waits on the listener and the eventfd; a readable eventfd ends the loop. Each accepted socket
// takes the next index in connections_, stamped with its accept time, and a worker thread.
void TestServer::accept_loop() {
  for (;;) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {wakeup_, POLLIN, 0}};
    // A failed poll or accept is retried rather than ending the loop.
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents != 0) return;
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    // Checked under the lock, so a socket accepted during stop is closed instead of served.
    if (stopping_) {
      close(fd);
      return;
    }
    // Listed so stop can shut it down while its worker is blocked.
    open_fds_.push_back(fd);
    Connection connection;
    connection.accepted = Clock::now();
    connections_.push_back(connection);
    const std::size_t index = connections_.size() - 1;
    workers_.emplace_back([this, fd, index] { serve(fd, index); });
  }
}

// True when `until` passes, false when the client closes or fails or stop signals. Anything the
// client sends meanwhile is read and dropped, so a readable socket cannot spin the loop. Without
// `until` it waits for the client or stop alone.
bool TestServer::wait(int fd, SSL* ssl, std::optional<Clock::time_point> until,
                      std::size_t index) {
  for (;;) {
    int timeout = -1;
    if (until) {
      // Rounded up so poll never wakes early: 1.2 ms left waits 2 ms.
      const auto left = std::chrono::ceil<milliseconds>(*until - Clock::now()).count();
      if (left <= 0) return true;
      timeout = static_cast<int>(left);
    }
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeup_, POLLIN, 0}};
    const int ready = poll(fds, 2, timeout);
    if (ready == 0) return true;
    if (ready < 0 || fds[1].revents != 0) return false;
    char scratch[4096];
    const int got = ssl ? SSL_read(ssl, scratch, sizeof scratch)
                        : static_cast<int>(recv(fd, scratch, sizeof scratch, 0));
    if (got > 0) continue;  // more from the client: not expected, not wanted
    // TLS records that carried no application data; keep waiting.
    if (ssl && SSL_get_error(ssl, got) == SSL_ERROR_WANT_READ) continue;
    const auto now = Clock::now();
    record(index, [&](Connection& c) { c.client_gone = now; });
    return false;
  }
}

// Writes `bytes` for as long as writes succeed, adding each success to bytes_sent, and records
// client_gone once a write fails; once stop has begun it returns at the next pass without
// recording.
void TestServer::repeat(int fd, SSL* ssl, const std::string& bytes, std::size_t index) {
  // A small fixed send buffer, so that what was sent tells closely how much
  // the client took.
  const int buffer = 64 * 1024;
  setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
    }
    // A blocked write lasts while the client doesn't read, so bytes_sent grows only as the client
    // drains; stop's shutdown unblocks it.
    const int sent = ssl ? SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size()))
                         : static_cast<int>(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL));
    if (sent <= 0) break;
    record(index, [&](Connection& c) { c.bytes_sent += static_cast<std::size_t>(sent); });
  }
  // Empties this thread's OpenSSL error queue left by the failed write, so it cannot show in a
  // later call on this thread.
  ERR_clear_error();
  const auto now = Clock::now();
  record(index, [&](Connection& c) { c.client_gone = now; });
}

void TestServer::tunnel(int fd, SSL* ssl, int port, std::size_t index) {
  const int upstream = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  bool open = upstream >= 0 && connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  char buffer[16384];
  while (open) {
    // Bytes that TLS has already decrypted do not make the socket readable.
    bool from_client = ssl && SSL_pending(ssl) > 0, from_upstream = false;
    if (!from_client) {
      pollfd fds[3] = {{fd, POLLIN, 0}, {upstream, POLLIN, 0}, {wakeup_, POLLIN, 0}};
      // A readable eventfd means stop, so the relay ends without recording client_gone.
      if (poll(fds, 3, -1) < 0 || fds[2].revents != 0) break;
      from_client = fds[0].revents != 0;
      from_upstream = fds[1].revents != 0;
    }
    if (from_client) {
      const int got = ssl ? SSL_read(ssl, buffer, sizeof buffer)
                          : static_cast<int>(recv(fd, buffer, sizeof buffer, 0));
      if (got <= 0) {
        if (ssl && SSL_get_error(ssl, got) == SSL_ERROR_WANT_READ) continue;
        const auto now = Clock::now();
        record(index, [&](Connection& c) { c.client_gone = now; });
        break;
      }
      open = send(upstream, buffer, static_cast<std::size_t>(got), MSG_NOSIGNAL) == got;
    }
    if (open && from_upstream) {
      const auto got = recv(upstream, buffer, sizeof buffer, 0);
      // Upstream closing (0) or failing ends the tunnel, as does a short write to the client.
      open = got > 0 && (ssl ? SSL_write(ssl, buffer, static_cast<int>(got))
                             : static_cast<int>(send(fd, buffer, static_cast<std::size_t>(got), MSG_NOSIGNAL))) ==
                            static_cast<int>(got);
    }
  }
  ERR_clear_error();
  if (upstream >= 0) close(upstream);
}

// With a TLS context the handshake runs first and its results are recorded in one step whether it
// succeeded or not; a failed one marks the client gone and skips the rest. Then it reads the head,
// routes it, plays the script and ends as the script says.
void TestServer::serve(int fd, std::size_t index) {
  std::unique_ptr<SSL, decltype(&SSL_free)> ssl(nullptr, SSL_free);
  Offered offered;
  bool go_on = true;
  if (ctx_) {
    ssl.reset(SSL_new(ctx_.get()));
    SSL_set_fd(ssl.get(), fd);
    // The callbacks reach `offered` through app data; it lives in this frame, which outlasts the
    // handshake.
    SSL_set_app_data(ssl.get(), &offered);
    const bool done = SSL_accept(ssl.get()) == 1;
    const char* name = SSL_get_servername(ssl.get(), TLSEXT_NAMETYPE_host_name);
    record(index, [&](Connection& c) {
      c.handshake_done = done;
      // Asked only after a completed handshake.
      c.resumed = done && SSL_session_reused(ssl.get());
      c.server_name = name ? name : "";
      c.alpn_offered = offered.alpn;
      c.versions_offered = offered.versions;
      c.tls_version = done ? SSL_version(ssl.get()) : 0;
    });
    ERR_clear_error();
    if (!done) {
      const auto now = Clock::now();
      record(index, [&](Connection& c) { c.client_gone = now; });
      go_on = false;
    }
  }

  std::string request;
  while (go_on) {
    char buffer[4096];
    const int got = ssl ? SSL_read(ssl.get(), buffer, sizeof buffer)
                        : static_cast<int>(recv(fd, buffer, sizeof buffer, 0));
    if (got <= 0) {
      const auto now = Clock::now();
      record(index, [&](Connection& c) { c.client_gone = now; });
      go_on = false;
      break;
    }
    request.append(buffer, static_cast<std::size_t>(got));
    // A first byte equal to the TLS handshake record type means a ClientHello reached a plain
    // server; the marker replaces its binary bytes for the router.
    if (!ssl && request[0] == '\x16') {
      request = "<tls>";
      break;
    }
    const auto end = request.find("\r\n\r\n");
    if (end != std::string::npos) {
      // Anything after the blank line is dropped from the recorded request.
      request.resize(end + 4);
      break;
    }
    // Over 64 KiB without a blank line, reading stops and the partial head is still routed.
    if (request.size() > 65536) break;
  }
  record(index, [&](Connection& c) { c.request = request; });

  if (go_on) {
    const Script script = router_(request);
    // Times count from the script's own time point if set, otherwise from this connection's accept
    // time.
    const auto from = script.from.value_or(connections()[index].accepted);
    for (const auto& write_ : script.writes) {
      // Writes at 0 ms and 200 ms go at once and at accept + 200 ms; a client leaving in between
      // abandons the script.
      if (!wait(fd, ssl.get(), from + write_.at, index)) {
        go_on = false;
        break;
      }
      const int sent =
          ssl ? SSL_write(ssl.get(), write_.bytes.data(), static_cast<int>(write_.bytes.size()))
              : static_cast<int>(send(fd, write_.bytes.data(), write_.bytes.size(), MSG_NOSIGNAL));
      if (sent <= 0 && !write_.bytes.empty()) {
        go_on = false;
        break;
      }
      record(index, [&](Connection& c) { c.bytes_sent += static_cast<std::size_t>(sent); });
    }
    if (go_on && !script.repeat.empty()) {
      repeat(fd, ssl.get(), script.repeat, index);
      go_on = false;
    } else if (go_on && script.tunnel_to) {
      tunnel(fd, ssl.get(), *script.tunnel_to, index);
      go_on = false;
    } else if (go_on && !script.hang_up) {
      wait(fd, ssl.get(), std::nullopt, index);
    }
  }
  // close_notify goes out only when the script ended with the client still there; after a failure,
  // repeat or tunnel, go_on is false and the socket is just closed.
  if (ssl && go_on) SSL_shutdown(ssl.get());
  ssl.reset();
  {
    std::lock_guard lock(mutex_);
    // Removed and closed under the lock, so stop never shuts down a descriptor number already
    // reused.
    std::erase(open_fds_, fd);
    close(fd);
  }
}

// Bound but never listening, so connects to port_ are refused until the destructor closes it.
RefusingPort::RefusingPort() { fd_ = listen_on_loopback(&port_, false); }
RefusingPort::~RefusingPort() { close(fd_); }

}  // namespace probe_test
