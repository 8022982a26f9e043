// A loopback stand-in for the live site: HTTPS that answers every request
// with a small page, or a server that accepts connections and never says a
// word. Built to take a thousand handshakes at once without being the
// bottleneck, so that what is measured is the client.
//
//   bench_tls_server ok CERT KEY PORT [--log]
//   bench_tls_server silent PORT
//
// Prints "ready" once it listens. With --log, one line per request:
// "req <CLOCK_MONOTONIC ns> <User-Agent>", so that the driver can tell the
// probe's requests from the web view's, and after it "conn <accepted ns>
// <handshake done ns> <User-Agent>" for the request's connection; and for
// every connection, once its handshake is done, "tls <accepted ns>
// <handshake done ns>". Runs until killed.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read_until.hpp>
#include <asio/ssl.hpp>
#include <asio/streambuf.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

namespace {

using asio::ip::tcp;

// One colour over the whole window, so that the screen watcher can tell the
// stand-in site from the local page.
constexpr std::string_view kPage =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Stand-in sign-in</title>"
    "<style>html,body{margin:0;height:100%;background:#1e5aa0}</style></head><body></body></html>";

std::string response() {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
         "Content-Length: " +
         std::to_string(kPage.size()) + "\r\nConnection: close\r\n\r\n" + std::string(kPage);
}

long long now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1'000'000'000LL + ts.tv_nsec;
}

std::mutex log_mutex;

std::string user_agent(const std::string& head) {
  for (std::size_t at = 0; at < head.size();) {
    const auto end = head.find("\r\n", at);
    const std::string line = head.substr(at, end - at);
    if (strncasecmp(line.c_str(), "user-agent:", 11) == 0) {
      auto value = line.substr(11);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      return value;
    }
    if (end == std::string::npos) break;
    at = end + 2;
  }
  return "-";
}

asio::awaitable<void> serve(asio::ssl::stream<tcp::socket> stream, bool log, long long accepted_ns) {
  try {
    co_await stream.async_handshake(asio::ssl::stream_base::server, asio::use_awaitable);
    const long long handshake_ns = now_ns();
    if (log) {  // a connection opened ahead of its first request shows here alone
      std::lock_guard lock(log_mutex);
      std::printf("tls %lld %lld\n", accepted_ns, handshake_ns);
      std::fflush(stdout);
    }
    asio::streambuf buffer(64 * 1024);
    co_await asio::async_read_until(stream, buffer, "\r\n\r\n", asio::use_awaitable);
    if (log) {
      const std::string head(asio::buffers_begin(buffer.data()), asio::buffers_end(buffer.data()));
      std::lock_guard lock(log_mutex);
      std::printf("req %lld %s\n", now_ns(), user_agent(head).c_str());
      std::printf("conn %lld %lld %s\n", accepted_ns, handshake_ns, user_agent(head).c_str());
      std::fflush(stdout);
    }
    static const std::string reply = response();
    co_await asio::async_write(stream, asio::buffer(reply), asio::use_awaitable);
    co_await stream.async_shutdown(asio::use_awaitable);
  } catch (const std::exception&) {
    // A client that hangs up after the head (as the probe does) is normal.
  }
}

asio::awaitable<void> accept_tls(tcp::acceptor& acceptor, asio::ssl::context& tls, bool log) {
  for (;;) {
    tcp::socket socket = co_await acceptor.async_accept(asio::use_awaitable);
    const long long accepted_ns = now_ns();
    // As real servers do: without it, Nagle holds the response behind the
    // session tickets until the client's delayed ACK (40 ms on Linux).
    socket.set_option(tcp::no_delay(true));
    auto executor = socket.get_executor();
    asio::co_spawn(executor, serve(asio::ssl::stream<tcp::socket>(std::move(socket), tls), log, accepted_ns), asio::detached);
  }
}

// Holds every connection open and never reads from it: the peer's
// ClientHello sits unanswered until the peer gives up.
asio::awaitable<void> accept_silent(tcp::acceptor& acceptor) {
  std::vector<tcp::socket> held;
  for (;;) held.push_back(co_await acceptor.async_accept(asio::use_awaitable));
}

void raise_fd_limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool ok_mode = argc >= 5 && std::strcmp(argv[1], "ok") == 0;
  const bool silent_mode = argc == 3 && std::strcmp(argv[1], "silent") == 0;
  if (!ok_mode && !silent_mode) {
    std::fprintf(stderr, "usage: bench_tls_server ok CERT KEY PORT [--log] | silent PORT\n");
    return 2;
  }
  raise_fd_limit();
  const auto port = static_cast<unsigned short>(std::atoi(ok_mode ? argv[4] : argv[2]));
  const bool log = ok_mode && argc == 6 && std::strcmp(argv[5], "--log") == 0;

  asio::io_context io;
  tcp::acceptor acceptor(io);
  const tcp::endpoint endpoint(asio::ip::address_v4::any(), port);
  acceptor.open(endpoint.protocol());
  acceptor.set_option(tcp::acceptor::reuse_address(true));
  acceptor.bind(endpoint);
  acceptor.listen(4096);

  asio::ssl::context tls(asio::ssl::context::tls_server);
  if (ok_mode) {
    tls.use_certificate_chain_file(argv[2]);
    tls.use_private_key_file(argv[3], asio::ssl::context::pem);
    asio::co_spawn(io, accept_tls(acceptor, tls, log), asio::detached);
  } else {
    asio::co_spawn(io, accept_silent(acceptor), asio::detached);
  }
  std::puts("ready");
  std::fflush(stdout);

  // Two threads: as many as the machine has cores.
  std::thread helper([&io] { io.run(); });
  io.run();
  helper.join();
  return 0;
}
