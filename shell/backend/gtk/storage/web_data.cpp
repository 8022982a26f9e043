#include "storage/web_data.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/system_errors.h"
#include "storage/cookie_database.h"

namespace shell::backend::gtk {
namespace {

constexpr mode_t kOwnerOnly = 077;

Error failure(const std::string& what, const std::string& path, int error) {
  return Error{failed_because(what + " " + path, error)};
}

std::string in(const char* folder, const std::string& name) {
  gchar* path = g_build_filename(folder, name.c_str(), nullptr);
  std::string text(path);
  g_free(path);
  return text;
}

}  // namespace

Status make_private_folder(const std::string& path) {
  const Error in_the_way{"cannot use the folder " + path + ": something else is in its way"};
  struct stat info {};
  if (g_mkdir_with_parents(path.c_str(), 0700) != 0) {
    const int error = errno;
    if (lstat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) return in_the_way;
    return failure("cannot make the folder", path, error);
  }
  if (lstat(path.c_str(), &info) != 0) return failure("cannot read the folder", path, errno);
  if (!S_ISDIR(info.st_mode)) return in_the_way;
  if ((info.st_mode & kOwnerOnly) != 0 && chmod(path.c_str(), 0700) != 0) {
    return failure("cannot make the folder private", path, errno);
  }
  // Modes do not tell: a read-only mount, a full disk, or root. A full disk
  // still makes an empty file, so write something too.
  std::string probe = path + "/.write-check-XXXXXX";
  const int fd = g_mkstemp_full(probe.data(), O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return failure("cannot write in the folder", path, errno);
  const int error = write(fd, "x", 1) == 1 ? 0 : errno;
  close(fd);
  unlink(probe.c_str());
  if (error) return failure("cannot write in the folder", path, error);
  return ok_status();
}

Status make_private_file(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return failure("cannot open the file", path, errno);
  struct stat info {};
  const bool loose = fstat(fd, &info) == 0 && (info.st_mode & kOwnerOnly) != 0;
  const int error = loose && fchmod(fd, 0600) != 0 ? errno : 0;
  close(fd);
  if (error) return failure("cannot make the file private", path, error);
  return ok_status();
}

Result<WebKitNetworkSession*> open_persistent_session(const std::string& folder_name) {
  const std::string data_dir = in(g_get_user_data_dir(), folder_name);
  const std::string cache_dir = in(g_get_user_cache_dir(), folder_name);
  for (const auto& folder : {data_dir, cache_dir}) {
    if (auto status = make_private_folder(folder); !status) return status.error();
  }
  // A damaged database would keep no cookie again: start a fresh one.
  const std::string cookies = in(data_dir.c_str(), "cookies.sqlite");
  if (auto status = set_aside_damaged_database(cookies); !status) return status.error();
  // SQLite keeps an existing file's mode, and gives its journal files the
  // same: create the database private before the engine opens it.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const std::string file = cookies + suffix;
    if (*suffix && access(file.c_str(), F_OK) != 0) continue;
    if (auto status = make_private_file(file); !status) return status.error();
  }

  WebKitNetworkSession* session = webkit_network_session_new(data_dir.c_str(), cache_dir.c_str());
  // Without this WebKit keeps cookies in memory only.
  webkit_cookie_manager_set_persistent_storage(webkit_network_session_get_cookie_manager(session), cookies.c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  return session;
}

}  // namespace shell::backend::gtk
