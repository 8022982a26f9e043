#include "transfer/drop.h"

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "transfer/page_transfer.h"
#include "transfer/weak_view.h"

namespace shell::backend::gtk {
namespace {

// One drag of files over a view, from the moment it enters.
struct CarriedDrop {
  explicit CarriedDrop(WebKitWebView* web_view) : view(web_view) {}

  WeakView view;
  Transfer transfer;
};

// The drag the view last saw enter (a weak reference), so that its motions
// do not read it again.

// The dragged files as the page will get them, or nothing when one of them
// is not a regular local file or all of them are too large. Any thread.
std::optional<std::vector<TransferFile>> read_files(const std::vector<GFile*>& files) {
  std::vector<TransferFile> read;
  std::size_t total = 0;
  for (GFile* file : files) {
    GFileInfo* info = g_file_query_info(file,
                                        G_FILE_ATTRIBUTE_STANDARD_TYPE "," G_FILE_ATTRIBUTE_STANDARD_SIZE
                                        "," G_FILE_ATTRIBUTE_STANDARD_NAME "," G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                        G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
    if (!info) return std::nullopt;
    const bool regular = g_file_info_get_file_type(info) == G_FILE_TYPE_REGULAR;
    total += static_cast<std::size_t>(g_file_info_get_size(info));
    TransferFile entry;
    if (const char* name = g_file_info_get_name(info)) entry.name = name;
    if (const char* content_type = g_file_info_get_content_type(info)) {
      if (gchar* mime = g_content_type_get_mime_type(content_type)) {
        // As a browser does, a type it cannot name is left empty.
        if (std::string(mime) != "application/octet-stream") entry.type = mime;
        g_free(mime);
      }
    }
    g_object_unref(info);
    if (!regular || total > kLargestDrop) return std::nullopt;
    char* contents = nullptr;
    gsize length = 0;
    if (!g_file_load_contents(file, nullptr, &contents, &length, nullptr, nullptr)) return std::nullopt;
    entry.bytes.assign(contents, length);
    g_free(contents);
    read.push_back(std::move(entry));
  }
  if (read.empty()) return std::nullopt;
  return read;
}

// The files of one drag, read off the UI thread while the user drags.
struct FileRead {
  ~FileRead() {
    for (GFile* file : files) g_object_unref(file);
  }

  std::vector<GFile*> files;
  std::optional<std::vector<TransferFile>> read;  // by the worker
  std::unique_ptr<CarriedDrop> carried;          // touched on the UI thread only
};

void read_in_worker(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* job = static_cast<FileRead*>(data);
  job->read = read_files(job->files);
  g_task_return_boolean(task, TRUE);
}

void on_files_read(GObject*, GAsyncResult* result, gpointer) {
  auto* job = static_cast<FileRead*>(g_task_get_task_data(G_TASK(result)));
  // Freed here, on the UI thread, whichever thread lets the task go last.
  const std::unique_ptr<CarriedDrop> carried = std::move(job->carried);
  WebKitWebView* view = carried->view.get();
  if (!job->read || !view) return;
  // Armed before the user lets go, which is when the engine's drop comes.
  arm_transfer(view, TransferKind::Drop);
  carried->transfer.files = std::move(*job->read);
  deliver_transfer(view, TransferKind::Drop, carried->transfer);
}

void on_file_list(GObject* drop, GAsyncResult* result, gpointer data) {
  std::unique_ptr<CarriedDrop> carried(static_cast<CarriedDrop*>(data));
  const GValue* value = gdk_drop_read_value_finish(GDK_DROP(drop), result, nullptr);
  if (!value || !carried->view.get()) return;
  auto* job = new FileRead;
  for (const GSList* item = static_cast<const GSList*>(g_value_get_boxed(value)); item; item = item->next) {
    job->files.push_back(G_FILE(g_object_ref(item->data)));
  }
  job->carried = std::move(carried);
  GTask* task = g_task_new(nullptr, nullptr, on_files_read, nullptr);
  g_task_set_task_data(task, job, [](gpointer data) { delete static_cast<FileRead*>(data); });
  g_task_run_in_thread(task, read_in_worker);
  g_object_unref(task);
}

// Asked as a drag enters the view and moves over it. The shell never takes
// the drag: the engine keeps it, with the page's dragenter and dragover.
gboolean on_accept(GtkDropTargetAsync* target, GdkDrop* drop, gpointer data) {
  // The page's own drags, and the program's: the engine has all of them.
  if (gdk_drop_get_drag(drop)) return FALSE;
  auto* view = WEBKIT_WEB_VIEW(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(target)));
  GWeakRef& last = static_cast<ViewState*>(data)->drops.last;
  GObject* seen = G_OBJECT(g_weak_ref_get(&last));
  if (seen) g_object_unref(seen);
  if (seen == G_OBJECT(drop)) return FALSE;
  g_weak_ref_set(&last, drop);
  if (!gdk_content_formats_contain_gtype(gdk_drop_get_formats(drop), GDK_TYPE_FILE_LIST)) return FALSE;
  gdk_drop_read_value_async(drop, GDK_TYPE_FILE_LIST, G_PRIORITY_DEFAULT, nullptr, on_file_list,
                            new CarriedDrop(view));
  return FALSE;
}

}  // namespace

void carry_drops(ViewState& state) {
  GtkDropTargetAsync* target =
      gtk_drop_target_async_new(gdk_content_formats_new_for_gtype(GDK_TYPE_FILE_LIST), GDK_ACTION_COPY);
  // Before the engine's own drop target, which takes the drag.
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(target), GTK_PHASE_CAPTURE);
  g_signal_connect(target, "accept", G_CALLBACK(on_accept), &state);
  gtk_widget_add_controller(GTK_WIDGET(state.view), GTK_EVENT_CONTROLLER(target));
}

}  // namespace shell::backend::gtk
