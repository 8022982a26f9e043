/*
 * Reads a clipboard through GDK's asynchronous calls and hands the result to a callback. A heap
 * Read carries the callback and the byte limit from one stage to the next. For bytes, the offered
 * stream is spliced into a growable memory stream, and the size is checked against the limit only
 * once the splice has ended. For text, GDK's own text read is used. Each path's last callback
 * takes the Read, calls done once, and frees it.
 */
#include "transfer/clipboard_reads.h"

#include <gio/gio.h>

#include <memory>

namespace shell::backend::gtk {
namespace {

struct Read {
  std::function<void(std::optional<std::string>)> done;
  std::size_t limit = 0;
};

void on_spliced(GObject* stream, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Read> read(static_cast<Read*>(data));
  const gssize written = g_output_stream_splice_finish(G_OUTPUT_STREAM(stream), result, nullptr);
  GBytes* bytes = g_memory_output_stream_steal_as_bytes(G_MEMORY_OUTPUT_STREAM(stream));
  g_object_unref(stream);
  gsize size = 0;
  const auto* start = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::optional<std::string> value;
  // A failed splice gives -1 and an empty offer gives 0, and both give nothing; 10 bytes read with
  // a limit of 8 are also dropped.
  if (written > 0 && size <= read->limit) value.emplace(start, size);
  g_bytes_unref(bytes);
  read->done(std::move(value));
}

void on_stream(GObject* clipboard, GAsyncResult* result, gpointer data) {
  auto* read = static_cast<Read*>(data);
  GInputStream* input = gdk_clipboard_read_finish(GDK_CLIPBOARD(clipboard), result, nullptr, nullptr);
  if (!input) {
    // No further callback will get the Read on this path, so it is freed here.
    std::unique_ptr<Read> owned(read);
    owned->done(std::nullopt);
    return;
  }
  GOutputStream* output = g_memory_output_stream_new_resizable();
  // Both streams are closed when the splice ends; on_spliced releases the output.
  g_output_stream_splice_async(
      output, input, GOutputStreamSpliceFlags(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE | G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
      G_PRIORITY_DEFAULT, nullptr, on_spliced, read);
  g_object_unref(input);
}

void on_text(GObject* clipboard, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Read> read(static_cast<Read*>(data));
  char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(clipboard), result, nullptr);
  std::optional<std::string> value;
  if (text) value.emplace(text);
  g_free(text);
  read->done(std::move(value));
}

}  // namespace

void read_clipboard_bytes(GdkClipboard* clipboard, const std::string& mime_type, std::size_t limit,
                          std::function<void(std::optional<std::string>)> done) {
  const char* mime_types[] = {mime_type.c_str(), nullptr};
  gdk_clipboard_read_async(clipboard, mime_types, G_PRIORITY_DEFAULT, nullptr, on_stream,
                           new Read{std::move(done), limit});
}

void read_clipboard_text(GdkClipboard* clipboard, std::function<void(std::optional<std::string>)> done) {
  // Text has no limit, and on_text never reads the 0.
  gdk_clipboard_read_text_async(clipboard, nullptr, on_text, new Read{std::move(done), 0});
}

}  // namespace shell::backend::gtk
