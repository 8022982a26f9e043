#include "storage/state_store.h"

#include <glib.h>

namespace shell::backend::gtk {

struct StateStore::KeyFile {
  KeyFile() : keys(g_key_file_new()) {}
  ~KeyFile() { g_key_file_unref(keys); }
  GKeyFile* keys;
};

namespace {

// GLib wants NUL-terminated names; the shell's are short constants.
std::string z(std::string_view text) { return std::string(text); }

// Reads one value through `read`, which reports a missing key or a value of
// another type as an error.
template <class T, class Read>
std::optional<T> read_value(GKeyFile* keys, std::string_view group, std::string_view key, Read read) {
  GError* error = nullptr;
  auto value = read(keys, z(group).c_str(), z(key).c_str(), &error);
  if (error) {
    g_error_free(error);
    return std::nullopt;
  }
  return static_cast<T>(value);
}

}  // namespace

std::string StateStore::file_for(const std::string& folder_name) {
  gchar* path = g_build_filename(g_get_user_data_dir(), folder_name.c_str(), "shell-state.ini", nullptr);
  std::string text(path);
  g_free(path);
  return text;
}

StateStore::StateStore(std::string path) : path_(std::move(path)), file_(std::make_unique<KeyFile>()) {
  GError* error = nullptr;
  if (!g_key_file_load_from_file(file_->keys, path_.c_str(), G_KEY_FILE_NONE, &error)) {
    // Missing or corrupt: start empty. A failed load may have kept part of
    // the file, so start from a fresh one.
    g_error_free(error);
    file_ = std::make_unique<KeyFile>();
  }
}

StateStore::~StateStore() = default;

std::optional<double> StateStore::get_double(std::string_view group, std::string_view key) const {
  return read_value<double>(file_->keys, group, key, g_key_file_get_double);
}

std::optional<int> StateStore::get_int(std::string_view group, std::string_view key) const {
  return read_value<int>(file_->keys, group, key, g_key_file_get_integer);
}

std::optional<bool> StateStore::get_bool(std::string_view group, std::string_view key) const {
  return read_value<bool>(file_->keys, group, key, g_key_file_get_boolean);
}

std::optional<std::string> StateStore::get_string(std::string_view group, std::string_view key) const {
  GError* error = nullptr;
  gchar* value = g_key_file_get_string(file_->keys, z(group).c_str(), z(key).c_str(), &error);
  if (error) {
    g_error_free(error);
    return std::nullopt;
  }
  std::string text(value);
  g_free(value);
  return text;
}

Status StateStore::set_double(std::string_view group, std::string_view key, double value) {
  g_key_file_set_double(file_->keys, z(group).c_str(), z(key).c_str(), value);
  return write();
}

Status StateStore::set_int(std::string_view group, std::string_view key, int value) {
  g_key_file_set_integer(file_->keys, z(group).c_str(), z(key).c_str(), value);
  return write();
}

Status StateStore::set_bool(std::string_view group, std::string_view key, bool value) {
  g_key_file_set_boolean(file_->keys, z(group).c_str(), z(key).c_str(), value);
  return write();
}

Status StateStore::set_string(std::string_view group, std::string_view key, std::string_view value) {
  g_key_file_set_string(file_->keys, z(group).c_str(), z(key).c_str(), z(value).c_str());
  return write();
}

Status StateStore::write() {
  gsize length = 0;
  gchar* text = g_key_file_to_data(file_->keys, &length, nullptr);
  GError* error = nullptr;
  // CONSISTENT: a new file renamed over the old; DURABLE: on disk before the
  // rename, so a power cut leaves the old file rather than an empty one.
  const bool written = g_file_set_contents_full(
      path_.c_str(), text, static_cast<gssize>(length),
      static_cast<GFileSetContentsFlags>(G_FILE_SET_CONTENTS_CONSISTENT | G_FILE_SET_CONTENTS_DURABLE), 0600,
      &error);
  g_free(text);
  if (written) return ok_status();
  Error failure{"cannot write " + path_ + ": " + error->message};
  g_error_free(error);
  return failure;
}

}  // namespace shell::backend::gtk
