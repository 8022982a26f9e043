// Serves an application's built-in assets over loopback HTTP exactly as the
// shell serves them to its web view (same bytes, same policy header), so
// that the pages can be tested in an ordinary browser. A test tool: it
// listens on 127.0.0.1 only, prints "http://127.0.0.1:PORT/" when ready and
// serves until it is killed.
#include <asio/buffer.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read_until.hpp>
#include <asio/streambuf.hpp>
#include <asio/write.hpp>

#include <iostream>
#include <sstream>

#include "shell/app_context.h"
#include "shell/assets.h"

int main() {
  auto context = shell::app_context();
  if (!context) {
    std::cerr << context.error().message << '\n';
    return 1;
  }
  const shell::AssetServer server(context.value().assets, context.value().csp, context.value().script_hashes);

  asio::io_context io;
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
  std::cout << "http://127.0.0.1:" << acceptor.local_endpoint().port() << "/" << std::endl;

  for (;;) {
    asio::ip::tcp::socket socket(io);
    acceptor.accept(socket);
    std::error_code error;
    asio::streambuf request;
    asio::read_until(socket, request, "\r\n\r\n", error);
    if (error) continue;
    std::istream lines(&request);
    std::string method, target;
    lines >> method >> target;
    target = target.substr(0, target.find_first_of("?#"));

    const auto asset = server.serve(target);
    std::ostringstream head;
    head << "HTTP/1.1 " << asset.status << (asset.status == 200 ? " OK" : " Not Found") << "\r\n"
         << "Content-Type: " << asset.content_type << "\r\n"
         << "Content-Length: " << asset.body.size() << "\r\n"
         << "Cache-Control: no-store\r\nConnection: close\r\n";
    if (!asset.csp.empty()) head << "Content-Security-Policy: " << asset.csp << "\r\n";
    head << "\r\n";
    const std::string head_text = head.str();
    asio::write(socket, std::array{asio::buffer(head_text), asio::buffer(asset.body)}, error);
  }
}
