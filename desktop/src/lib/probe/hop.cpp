#include "hop.h"

#include <gio/gio.h>
#include <netinet/in.h>
#include <netinet/tcp.h>

#include <cstdlib>
#include <memory>
#include <utility>

#include <asio/associated_cancellation_slot.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/use_awaitable.hpp>

#include "io_thread.h"
#include "probe.h"
#include "proxy.h"
#include "response_head.h"

namespace lumora::probe {
namespace {

// The caller's side of one hop, type-erased because the completion
// handler's type depends on how the caller awaits.
class Completion {
 public:
  virtual ~Completion() = default;
  // Called once, on the I/O thread; the handler runs on its own executor.
  virtual void complete(HopResult result) = 0;
};

template <typename Handler>
class HandlerCompletion final : public Completion {
 public:
  explicit HandlerCompletion(Handler handler)
      : work_(asio::prefer(asio::get_associated_executor(handler),
                           asio::execution::outstanding_work.tracked)),
        handler_(std::move(handler)) {}

  void complete(HopResult result) override {
    asio::post(work_, [handler = std::move(handler_), result = std::move(result)]() mutable {
      asio::get_associated_cancellation_slot(handler).clear();
      std::move(handler)(std::move(result));
    });
  }

 private:
  // Keeps the caller's executor from running out of work while the hop is
  // away on the I/O thread.
  std::decay_t<decltype(asio::prefer(std::declval<asio::associated_executor_t<Handler>>(),
                                     asio::execution::outstanding_work.tracked))>
      work_;
  Handler handler_;
};

template <typename T>
struct GObjectDeleter {
  void operator()(T* object) const { g_object_unref(object); }
};
template <typename T>
using Owned = std::unique_ptr<T, GObjectDeleter<T>>;

// The cancellation slot's handler: GCancellable may be cancelled from any
// thread, and the hop's pending operation then ends on the I/O thread.
struct CancelHop {
  explicit CancelHop(GCancellable* cancellable)
      : cancellable(G_CANCELLABLE(g_object_ref(cancellable))) {}
  void operator()(asio::cancellation_type type) const {
    if (type != asio::cancellation_type::none) g_cancellable_cancel(cancellable.get());
  }
  Owned<GCancellable> cancellable;
};

std::string bare_host(const std::string& host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    return host.substr(1, host.size() - 2);
  }
  return host;
}

int port_of(const shell::Url& url) { return url.port().value_or(url.scheme() == "https" ? 443 : 80); }

// "host:port" as a CONNECT line and its Host header write it.
std::string authority(const std::string& host, int port) {
  const bool ipv6 = host.find(':') != std::string::npos;
  return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

// The origin-form request target: path and query, never the fragment.
std::string origin_form(const shell::Url& url) {
  return url.query() ? url.path() + "?" + *url.query() : url.path();
}

std::string absolute_form(const shell::Url& url) {
  const std::string& text = url.str();
  return text.substr(0, text.find('#'));
}

struct Endpoint {
  std::string host;
  int port;
};

// Where a connection for `host`:`port` really goes under the connect-to
// entries; the name itself stays for SNI, Host and the certificate check.
Endpoint mapped(const std::vector<std::string>& connect_to, const std::string& host, int port) {
  const std::string key = host + ":" + std::to_string(port) + ":";
  for (const std::string& entry : connect_to) {
    if (entry.rfind(key, 0) != 0) continue;
    const std::string rest = entry.substr(key.size());
    const auto colon = rest.rfind(':');
    if (colon == std::string::npos) continue;
    const int to_port = static_cast<int>(std::strtol(rest.c_str() + colon + 1, nullptr, 10));
    return {bare_host(rest.substr(0, colon)), to_port};
  }
  return {host, port};
}

std::string basic_credentials(const ProxyEndpoint& proxy) {
  const std::string pair = proxy.user.value_or("") + ":" + proxy.password.value_or("");
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(pair.data()), pair.size());
  std::string header = "Proxy-Authorization: Basic " + std::string(encoded) + "\r\n";
  g_free(encoded);
  return header;
}

// One hop's connection on the I/O thread: connect (to the site or its
// proxy), a tunnel when one is needed, TLS, the request, and the response
// head. One asynchronous step is pending at a time; a timeout or the
// caller's cancellation cancels it, and its callback then ends the hop. The
// hop deletes itself when it ends.
class Hop {
 public:
  Hop(HopRequest request, std::unique_ptr<Completion> completion, GCancellable* cancellable)
      : request_(std::move(request)),
        completion_(std::move(completion)),
        cancellable_(G_CANCELLABLE(g_object_ref(cancellable))),
        host_(bare_host(request_.url.host())),
        port_(port_of(request_.url)),
        https_(request_.url.scheme() == "https") {}

  void start() {
    if (g_cancellable_is_cancelled(cancellable_.get())) return fail();
    timeout_ = g_timeout_source_new(static_cast<guint>(request_.timeout.count()));
    g_source_set_callback(
        timeout_,
        [](gpointer cancellable) {
          g_cancellable_cancel(static_cast<GCancellable*>(cancellable));
          return G_SOURCE_REMOVE;
        },
        cancellable_.get(), nullptr);
    g_source_attach(timeout_, io_context());

    Endpoint to = mapped(request_.connect_to, host_, port_);
    if (!request_.proxy.empty()) {
      proxy_ = parse_proxy(request_.proxy);
      if (!proxy_) return fail();
      to = {proxy_->host, proxy_->port};
    }
    client_.reset(g_socket_client_new());
    // The proxy is chosen above, from the environment alone.
    g_socket_client_set_enable_proxy(client_.get(), FALSE);
    Owned<GSocketConnectable> address(g_network_address_new(to.host.c_str(), static_cast<guint16>(to.port)));
    g_socket_client_connect_async(client_.get(), address.get(), cancellable_.get(), on_connected, this);
  }

 private:
  using Kind = ProxyEndpoint::Kind;

  static void on_connected(GObject* source, GAsyncResult* result, gpointer self) {
    auto* hop = static_cast<Hop*>(self);
    hop->socket_.reset(g_socket_client_connect_finish(G_SOCKET_CLIENT(source), result, nullptr));
    if (!hop->socket_) return hop->fail();
    // The request follows the handshake's last flight at once; with Nagle's
    // algorithm it would wait for the server's delayed ACK (40 ms here).
    g_socket_set_option(g_socket_connection_get_socket(hop->socket_.get()), IPPROTO_TCP, TCP_NODELAY, 1, nullptr);
    // TLS sits on the socket's streams rather than on the socket connection
    // itself: given a connection, GIO's TLS keeps session tickets per peer
    // address for the whole process and resumes sessions with them, and
    // nothing may carry over from one probe to the next.
    hop->layers_.emplace_back(g_simple_io_stream_new(
        g_io_stream_get_input_stream(G_IO_STREAM(hop->socket_.get())),
        g_io_stream_get_output_stream(G_IO_STREAM(hop->socket_.get()))));
    hop->after_connect();
  }

  void after_connect() {
    if (!proxy_) return through_to_site();
    switch (proxy_->kind) {
      case Kind::https:
        return handshake(proxy_->host, proxy_->port, /*offer_http11=*/false,
                         [](Hop* hop) { hop->speak_to_http_proxy(); });
      case Kind::http:
        return speak_to_http_proxy();
      case Kind::socks4:
      case Kind::socks4a:
      case Kind::socks5:
      case Kind::socks5h:
        return socks_connect();
    }
  }

  void speak_to_http_proxy() {
    if (!https_) {
      // A plain http request goes to the proxy in absolute form.
      return send_request(absolute_form(request_.url), basic_credentials_if_any());
    }
    const Endpoint tunnel_to = mapped(request_.connect_to, host_, port_);
    const std::string target = authority(tunnel_to.host, tunnel_to.port);
    write("CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\nUser-Agent: " +
              std::string(kUserAgent) + "\r\n" + basic_credentials_if_any() + "\r\n",
          [](Hop* hop) {
            hop->read_head([](Hop* hop, const ResponseHead& head) {
              if (head.status < 200 || head.status > 299) return hop->fail();
              hop->through_to_site();
            });
          });
  }

  std::string basic_credentials_if_any() const {
    return proxy_ && (proxy_->user || proxy_->password) ? basic_credentials(*proxy_) : "";
  }

  // The SOCKS handshake for the site, by its name or, where the scheme says
  // the name is resolved here, by its first IPv4 address (all that SOCKS 4
  // can carry).
  void socks_connect() {
    const Endpoint to = mapped(request_.connect_to, host_, port_);
    socks_destination_ = to;
    if (proxy_->kind == Kind::socks5h || proxy_->kind == Kind::socks4a) return socks_handshake();
    GResolver* resolver = g_resolver_get_default();
    g_resolver_lookup_by_name_with_flags_async(
        resolver, to.host.c_str(), G_RESOLVER_NAME_LOOKUP_FLAGS_IPV4_ONLY, cancellable_.get(),
        [](GObject* source, GAsyncResult* result, gpointer self) {
          auto* hop = static_cast<Hop*>(self);
          GList* addresses = g_resolver_lookup_by_name_with_flags_finish(G_RESOLVER(source), result, nullptr);
          if (addresses == nullptr) return hop->fail();
          gchar* text = g_inet_address_to_string(G_INET_ADDRESS(addresses->data));
          hop->socks_destination_.host = text;
          g_free(text);
          g_resolver_free_addresses(addresses);
          hop->socks_handshake();
        },
        this);
    g_object_unref(resolver);
  }

  void socks_handshake() {
    const char* protocol = proxy_->kind == Kind::socks4    ? "socks4"
                           : proxy_->kind == Kind::socks4a ? "socks4a"
                                                           : "socks5";
    GProxy* socks = g_proxy_get_default_for_protocol(protocol);
    GSocketAddress* peer = g_socket_connection_get_remote_address(socket_.get(), nullptr);
    if (socks == nullptr || peer == nullptr || !G_IS_INET_SOCKET_ADDRESS(peer)) {
      if (socks != nullptr) g_object_unref(socks);
      if (peer != nullptr) g_object_unref(peer);
      return fail();
    }
    Owned<GSocketAddress> via(g_proxy_address_new(
        g_inet_socket_address_get_address(G_INET_SOCKET_ADDRESS(peer)),
        g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(peer)), protocol,
        socks_destination_.host.c_str(), static_cast<guint16>(socks_destination_.port),
        proxy_->user ? proxy_->user->c_str() : nullptr, proxy_->password ? proxy_->password->c_str() : nullptr));
    g_object_unref(peer);
    g_proxy_connect_async(
        socks, top(), G_PROXY_ADDRESS(via.get()), cancellable_.get(),
        [](GObject* source, GAsyncResult* result, gpointer self) {
          auto* hop = static_cast<Hop*>(self);
          GIOStream* tunnel = g_proxy_connect_finish(G_PROXY(source), result, nullptr);
          if (tunnel == nullptr) return hop->fail();
          hop->layers_.emplace_back(tunnel);
          hop->through_to_site();
        },
        this);
    g_object_unref(socks);
  }

  void through_to_site() {
    if (!https_) return send_request(origin_form(request_.url), "");
    handshake(host_, port_, /*offer_http11=*/true,
              [](Hop* hop) { hop->send_request(origin_form(hop->request_.url), ""); });
  }

  using Step = void (*)(Hop*);
  using HeadStep = void (*)(Hop*, const ResponseHead&);

  GIOStream* top() const { return layers_.back().get(); }

  // TLS 1.2 or 1.3 on the current stream, for the name `host` and the
  // probe's roots alone; SNI and the name check are GIO's.
  void handshake(const std::string& host, int port, bool offer_http11, Step next) {
    Owned<GSocketConnectable> identity(g_network_address_new(host.c_str(), static_cast<guint16>(port)));
    // The roots are given at construction: a connection made without them
    // starts out with the machine's database and loads the whole system
    // store into its credentials, at a cost of milliseconds per connection.
    GIOStream* tls = G_IO_STREAM(g_initable_new(
        g_tls_backend_get_client_connection_type(g_tls_backend_get_default()), nullptr, nullptr,
        "base-io-stream", top(), "server-identity", identity.get(), "database", request_.roots->database(),
        nullptr));
    if (tls == nullptr) return fail();
    layers_.emplace_back(tls);
    if (offer_http11) {
      const gchar* const protocols[] = {"http/1.1", nullptr};
      g_tls_connection_set_advertised_protocols(G_TLS_CONNECTION(tls), protocols);
    }
    next_ = next;
    g_tls_connection_handshake_async(
        G_TLS_CONNECTION(tls), G_PRIORITY_DEFAULT, cancellable_.get(),
        [](GObject* source, GAsyncResult* result, gpointer self) {
          auto* hop = static_cast<Hop*>(self);
          GTlsConnection* tls = G_TLS_CONNECTION(source);
          if (!g_tls_connection_handshake_finish(tls, result, nullptr)) return hop->fail();
          // GIO offers what the system's TLS policy allows, the web view's
          // policy too, and has no setting per connection: a session of
          // another version is dropped before anything is sent on it.
          const GTlsProtocolVersion version = g_tls_connection_get_protocol_version(tls);
          if (version != G_TLS_PROTOCOL_VERSION_TLS_1_2 && version != G_TLS_PROTOCOL_VERSION_TLS_1_3) {
            return hop->fail();
          }
          hop->next_(hop);
        },
        this);
  }

  void send_request(const std::string& target, const std::string& proxy_credentials) {
    write("GET " + target + " HTTP/1.1\r\nHost: " + host_header() + "\r\nUser-Agent: " +
              std::string(kUserAgent) + "\r\nAccept: */*\r\n" + proxy_credentials + "\r\n",
          [](Hop* hop) {
            hop->read_head([](Hop* hop, const ResponseHead& head) {
              hop->finish(HopResult{true, head.status, head.location});
            });
          });
  }

  std::string host_header() const {
    const std::string& host = request_.url.host();
    const auto port = request_.url.port();
    if (!port || *port == (https_ ? 443 : 80)) return host;
    return host + ":" + std::to_string(*port);
  }

  void write(std::string bytes, Step next) {
    out_ = std::move(bytes);
    next_ = next;
    g_output_stream_write_all_async(
        g_io_stream_get_output_stream(top()), out_.data(), out_.size(), G_PRIORITY_DEFAULT,
        cancellable_.get(),
        [](GObject* source, GAsyncResult* result, gpointer self) {
          auto* hop = static_cast<Hop*>(self);
          if (!g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, nullptr, nullptr)) {
            return hop->fail();
          }
          hop->next_(hop);
        },
        this);
  }

  // Reads up to the end of the next final head (interim 1xx heads are
  // skipped) and hands it to `next`. Whatever follows the head is not read
  // on purpose.
  void read_head(HeadStep next) {
    in_.clear();
    on_head_ = next;
    read_more();
  }

  void read_more() {
    g_input_stream_read_async(
        g_io_stream_get_input_stream(top()), chunk_, sizeof chunk_, G_PRIORITY_DEFAULT,
        cancellable_.get(),
        [](GObject* source, GAsyncResult* result, gpointer self) {
          auto* hop = static_cast<Hop*>(self);
          const gssize got = g_input_stream_read_finish(G_INPUT_STREAM(source), result, nullptr);
          if (got <= 0) return hop->fail();  // an error, or the peer closed mid-head
          hop->in_.append(hop->chunk_, static_cast<std::size_t>(got));
          hop->scan_heads();
        },
        this);
  }

  void scan_heads() {
    while (const auto length = head_length(in_)) {
      const auto head = parse_head(std::string_view(in_).substr(0, *length));
      if (!head) return fail();
      if (head->status >= 200) return on_head_(this, *head);
      in_.erase(0, *length);
    }
    if (in_.size() > kMaxHeadBytes) return fail();
    read_more();
  }

  void fail() { finish(HopResult{}); }

  // Runs only when no asynchronous step is pending.
  void finish(HopResult result) {
    if (timeout_ != nullptr) {
      g_source_destroy(timeout_);
      g_source_unref(timeout_);
    }
    // Closed now rather than whenever the last reference goes, so that the
    // peer sees the end at once.
    if (socket_) g_socket_close(g_socket_connection_get_socket(socket_.get()), nullptr);
    layers_.clear();
    socket_.reset();
    auto completion = std::move(completion_);
    delete this;
    completion->complete(std::move(result));
  }

  HopRequest request_;
  std::unique_ptr<Completion> completion_;
  Owned<GCancellable> cancellable_;
  const std::string host_;  // without brackets
  const int port_;
  const bool https_;
  std::optional<ProxyEndpoint> proxy_;
  Endpoint socks_destination_;

  GSource* timeout_ = nullptr;
  Owned<GSocketClient> client_;
  Owned<GSocketConnection> socket_;
  std::vector<Owned<GIOStream>> layers_;  // the socket's streams, then tunnels and TLS, innermost first

  Step next_ = nullptr;
  HeadStep on_head_ = nullptr;
  std::string out_;
  std::string in_;
  char chunk_[4096];
};

}  // namespace

asio::awaitable<HopResult> run_hop(HopRequest request) {
  if (!request.roots || request.timeout.count() <= 0) co_return HopResult{};
  co_return co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(HopResult)>(
      [](auto handler, HopRequest request) {
        Owned<GCancellable> cancellable(g_cancellable_new());
        // The slot is armed before the hand-over: once the I/O thread has
        // the hop, the handler may run (and the slot be reused) at any moment.
        auto slot = asio::get_associated_cancellation_slot(handler);
        if (slot.is_connected()) slot.template emplace<CancelHop>(cancellable.get());
        auto completion = std::make_unique<HandlerCompletion<decltype(handler)>>(std::move(handler));
        post_to_io_thread([request = std::move(request), completion = std::move(completion),
                           cancellable = std::move(cancellable)]() mutable {
          (new Hop(std::move(request), std::move(completion), cancellable.get()))->start();
        });
      },
      asio::use_awaitable, std::move(request));
}

}  // namespace lumora::probe
