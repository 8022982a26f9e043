#include "hermetic.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

namespace probe_test::hermetic {
namespace {

bool entered = false;

// What the stub has been asked. Never destroyed: the stub's thread runs
// until the process ends, past the static destructors.
struct QueryLog {
  std::mutex mutex;
  std::vector<std::string> names;
};
QueryLog& query_log() {
  static QueryLog* const log = new QueryLog;
  return *log;
}

bool bring_loopback_up() {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool ok = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags |= IFF_UP | IFF_RUNNING;
  ok = ok && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  close(fd);
  return ok;
}

// GLib looks names up with AI_ADDRCONFIG, which asks nothing of the
// resolver while the only addresses are 127.0.0.1 and ::1; a second
// loopback address makes lookups go to the stub as on a connected machine.
bool add_second_loopback_address() {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq request{};
  std::strncpy(request.ifr_name, "lo:1", IFNAMSIZ - 1);
  auto* address = reinterpret_cast<sockaddr_in*>(&request.ifr_addr);
  address->sin_family = AF_INET;
  address->sin_addr.s_addr = htonl(0x7f000002);
  bool ok = ioctl(fd, SIOCSIFADDR, &request) == 0;
  address->sin_addr.s_addr = htonl(0xff000000);
  ok = ok && ioctl(fd, SIOCSIFNETMASK, &request) == 0;
  close(fd);
  return ok;
}

bool write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

bool bind_over(const std::string& source, const char* target) {
  return mount(source.c_str(), target, nullptr, MS_BIND, nullptr) == 0;
}

// The question's name of a DNS message, dotted; "" if malformed.
std::string question_name(const unsigned char* message, std::size_t size, std::size_t* end) {
  std::string name;
  std::size_t i = 12;
  while (i < size && message[i] != 0) {
    const std::size_t length = message[i];
    if (length > 63 || i + 1 + length > size) return "";
    if (!name.empty()) name += '.';
    name.append(reinterpret_cast<const char*>(message + i + 1), length);
    i += 1 + length;
  }
  if (i + 5 > size) return "";
  *end = i + 5;  // the root label, type and class
  return name;
}

void serve_dns(int fd) {
  for (;;) {
    unsigned char message[512];
    sockaddr_in peer{};
    socklen_t peer_length = sizeof peer;
    const ssize_t got =
        recvfrom(fd, message, sizeof message, 0, reinterpret_cast<sockaddr*>(&peer), &peer_length);
    if (got < 12) continue;
    std::size_t end = 0;
    const std::string name = question_name(message, static_cast<std::size_t>(got), &end);
    {
      std::lock_guard lock(query_log().mutex);
      query_log().names.push_back(name);
    }
    if (name.empty() || name.rfind("hang.", 0) == 0) continue;
    // NXDOMAIN: the same id and question, "response", "recursion available".
    message[2] = static_cast<unsigned char>(0x80 | (message[2] & 0x01));
    message[3] = 0x80 | 0x03;
    for (int i = 6; i < 12; ++i) message[i] = 0;  // no answer, authority or additional records
    sendto(fd, message, end, 0, reinterpret_cast<sockaddr*>(&peer), peer_length);
  }
}

bool start_dns_stub() {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(53);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return false;
  }
  std::thread(serve_dns, fd).detach();  // lives as long as the process
  return true;
}

std::string subject_hash_name(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  X509* cert = bio ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
  BIO_free(bio);
  if (cert == nullptr) return "";
  char name[16];
  std::snprintf(name, sizeof name, "%08lx.0", X509_subject_name_hash(cert));
  X509_free(cert);
  return name;
}

}  // namespace

bool enter(const std::string& os_store_pem) {
  if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) return false;
  // Keep the bind mounts below inside this namespace.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  if (!bring_loopback_up() || !add_second_loopback_address()) return false;

  // The files that replace the machine's live on a tmpfs of this namespace
  // alone: the machine never sees them, and they vanish with the process.
  const std::string base = "/mnt";
  if (mount("tmpfs", base.c_str(), "tmpfs", 0, "mode=0755") != 0) return false;
  // A lookup that gets no answer gives up after 10 s: longer than the
  // probe's deadline, so that neither a cancellation nor the deadline can
  // pass while waiting for it.
  if (!write_file(base + "/resolv.conf", "nameserver 127.0.0.1\noptions timeout:10 attempts:1\n") ||
      !write_file(base + "/hosts", "127.0.0.1 localhost\n::1 localhost\n")) {
    return false;
  }
  const std::string certs = base + "/certs";
  mkdir(certs.c_str(), 0755);
  if (!write_file(certs + "/ca-certificates.crt", os_store_pem)) return false;
  // OpenSSL also looks roots up by subject hash in the directory: name a
  // copy as c_rehash would.
  const std::string hashed = subject_hash_name(os_store_pem);
  if (hashed.empty() || !write_file(certs + "/" + hashed, os_store_pem)) return false;
  if (!bind_over(base + "/resolv.conf", "/etc/resolv.conf") ||
      !bind_over(base + "/hosts", "/etc/hosts") || !bind_over(certs, "/etc/ssl/certs")) {
    return false;
  }
  if (!start_dns_stub()) return false;
  entered = true;
  return true;
}

bool active() { return entered; }

std::vector<std::string> dns_queries() {
  std::lock_guard lock(query_log().mutex);
  return query_log().names;
}

}  // namespace probe_test::hermetic
