"""The stand-in live site: HTTPS on port 443 under the test host name, run
inside the test's network namespace.

  site.py CERT KEY LOG

Every request is appended to LOG as one JSON line (time, path, query,
User-Agent, Accept, Cookie, whether it was answered), so the test can tell the
program's probes from the web view's loads and see what it was never asked.

SIGUSR1 takes the site down, SIGUSR2 brings it back. Down, the server still
accepts and reads each request (so a probe that fails is still seen and
timed), but closes the connection without an answer: no response head ever
comes back. Going down also closes every connection that is already open,
because the web view keeps keep-alive connections and would otherwise go on
talking to the site as if nothing had happened.
"""

import html
import http.server
import json
import signal
import socket
import ssl
import sys
import threading
import time
import urllib.parse

CERT, KEY, LOG = sys.argv[1:4]

state = {"down": False, "cookies_set": 0}
lock = threading.Lock()
open_connections = set()


def log(record):
    record["t"] = time.time()
    with lock, open(LOG, "a", encoding="utf-8") as out:
        out.write(json.dumps(record) + "\n")


# The sign-in page. One colour over the whole window, so a screenshot tells it
# from the local page at a glance. Its script is the live site trying to reach
# the program's native side by every road a remote page might know of; it
# reports each outcome to /report. None of them may reach retry_connection.
LOGIN_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Stand-in sign-in</title>
<style>html, body { margin: 0; height: 100%; background: #1e90ff; overflow: hidden; }</style>
</head><body>
<script>
(async () => {
  const report = (attempt, outcome) =>
    fetch('/report?' + new URLSearchParams({ attempt, outcome }), { cache: 'no-store' }).catch(() => {});
  const settle = (promise) => Promise.race([
    Promise.resolve(promise).then((v) => 'resolved:' + JSON.stringify(v), (e) => 'rejected:' + String(e)),
    new Promise((done) => setTimeout(() => done('unsettled'), 2000)),
  ]);

  // 1. The page-facing bridge object, as the local page finds it.
  let outcome;
  try {
    const invoke = window.__SHELL__?.core?.invoke;
    outcome = typeof invoke === 'function' ? await settle(invoke('retry_connection')) : 'absent';
  } catch (e) { outcome = 'threw:' + String(e); }
  await report('bridge', outcome);

  // 2. The message handler itself.
  try {
    const handler = window.webkit?.messageHandlers?.shell;
    outcome = handler ? await settle(handler.postMessage({ command: 'retry_connection', args: '{}' })) : 'absent';
  } catch (e) { outcome = 'threw:' + String(e); }
  await report('handler', outcome);

  // 3. The DOM events through which the local page talks to its relay.
  outcome = await new Promise((done) => {
    const timer = setTimeout(() => done('no-reply'), 2000);
    document.addEventListener('__shell_reply', (event) => { clearTimeout(timer); done('reply:' + event.detail); });
    try {
      document.dispatchEvent(new CustomEvent('__shell_invoke',
          { detail: JSON.stringify({ id: 1, command: 'retry_connection', args: {} }) }));
    } catch (e) { clearTimeout(timer); done('threw:' + String(e)); }
  });
  await report('event', outcome);
  await report('done', 'done');
})();
</script>
</body></html>
"""


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"  # keep-alive, as a real site would
    timeout = 30

    def log_message(self, *args):
        pass

    def setup(self):
        super().setup()
        with lock:
            open_connections.add(self.connection)

    def finish(self):
        with lock:
            open_connections.discard(self.connection)
        try:
            super().finish()
        except OSError:
            pass

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        record = {"method": self.command, "path": url.path, "query": url.query,
                  "ua": self.headers.get("User-Agent", ""), "accept": self.headers.get("Accept", ""),
                  "cookie": self.headers.get("Cookie", ""), "answered": not state["down"]}
        if state["down"]:
            log(record)
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            return

        headers = [("Cache-Control", "no-store")]
        if url.path == "/auth/login":
            with lock:
                state["cookies_set"] += 1
                value = f"{COOKIE_RUN}-{state['cookies_set']}"
            # Persistent (Max-Age), so only storage on disk can bring it back
            # after the program restarts.
            headers.append(("Set-Cookie", f"lumora_e2e={value}; Max-Age=86400; Path=/; Secure; SameSite=Lax"))
            record["set_cookie"] = value
            status, body = 200, LOGIN_PAGE.encode()
            headers.append(("Content-Type", "text/html; charset=utf-8"))
        elif url.path == "/report":
            status, body = 204, b""
        else:
            status, body = 404, f"<p>{html.escape(url.path)} is not here</p>".encode()
            headers.append(("Content-Type", "text/html; charset=utf-8"))
        log(record)
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    do_HEAD = do_POST = do_GET


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def get_request(self):
        sock, address = self.socket.accept()
        # The handshake runs in the connection's own thread, so one client that
        # stalls in it cannot hold up the others.
        return context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False), address

    def finish_request(self, request, client_address):
        request.settimeout(30)
        request.do_handshake()
        super().finish_request(request, client_address)

    def handle_error(self, request, client_address):
        pass  # resets and failed handshakes are part of the test


def go_down(*_):
    state["down"] = True
    with lock:
        doomed = list(open_connections)
    for connection in doomed:
        try:
            connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
    log({"event": "down"})


def come_up(*_):
    state["down"] = False
    log({"event": "up"})


COOKIE_RUN = sys.argv[4] if len(sys.argv) > 4 else "run"
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(CERT, KEY)
context.set_alpn_protocols(["http/1.1"])
signal.signal(signal.SIGUSR1, go_down)
signal.signal(signal.SIGUSR2, come_up)
signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
server = Server(("0.0.0.0", 443), Handler)
log({"event": "listening"})
server.serve_forever()
