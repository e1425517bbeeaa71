/*
 * Carries out desktop operations for the page by name, through GTK and GIO, and answers each
 * through its reply callback. run_shell_operation picks the branch; it returns false, with the
 * reply uncalled, when no name matches. The file dialogs answer later, from GTK's response signal,
 * so their reply waits in a heap-allocated ChooserCall. The message box and the two openers answer
 * before the function returns.
 */
#include "shell/shell_ops.hpp"

#include <gtk/gtk.h>

#include <memory>

#include "shell/navigation.hpp"
#include "shell/shell_op_args.hpp"

namespace lumora::shell {
namespace {

struct ChooserCall {
  bridge::ReplyFn reply;
  bool multiple;
};

void on_chooser_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Takes back ownership of the record allocated in file_chooser, so it is freed on every way out,
  // cancelling included.
  std::unique_ptr<ChooserCall> call(static_cast<ChooserCall*>(data));
  // Cancelling is not a failure: the reply is still ok, with null as its value.
  Json result = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    Json list = Json::array();
    for (GSList* f = files; f; f = f->next) {
      list.push_back(static_cast<char*>(f->data));
      // GTK hands over the names as well as the list; the JSON string made above is a copy, so the
      // original can go.
      g_free(f->data);
    }
    g_slist_free(files);
    // The call's mode sets the shape, not the number chosen: one file picked in a multiple dialog
    // is still an array, while a single dialog gives a bare string.
    if (call->multiple) {
      result = std::move(list);
    } else if (!list.empty()) {
      result = list.front();
    }
  }
  call->reply(bridge::Reply{true, std::move(result)});
  // Drops the reference that gtk_file_chooser_native_new returned; it has to last as long as the
  // dialog is open.
  g_object_unref(dialog);
}

void file_chooser(GtkWindow* parent, GtkFileChooserAction action, const Json& options, bridge::ReplyFn reply) {
  const std::string title =
      options.contains("title") && options["title"].is_string()
          ? options["title"].get<std::string>()
          : (action == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER ? "Choose a folder" : "Choose a file");
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      title.c_str(), parent, action, action == GTK_FILE_CHOOSER_ACTION_SAVE ? "_Save" : "_Select", "_Cancel");
  const bool multiple = action != GTK_FILE_CHOOSER_ACTION_SAVE && flag(options, "multiple");
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), multiple);
  if (auto it = options.find("defaultPath"); it != options.end() && it->is_string()) {
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), it->get<std::string>().c_str());
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  auto* call = new ChooserCall{std::move(reply), multiple};
  // Showing the dialog returns at once, so the handler that will send the reply is connected
  // first.
  g_signal_connect(chooser, "response", G_CALLBACK(on_chooser_response), call);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace

void open_external(const std::string& url) { g_app_info_launch_default_for_uri(url.c_str(), nullptr, nullptr); }

bool run_shell_operation(GtkWindow* parent, const std::string& name, const Json& args, bridge::ReplyFn reply) {
  if (name == "dialog_open") {
    const Json& options = options_of(args);
    file_chooser(parent,
                 flag(options, "directory") ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
                 options, std::move(reply));
    return true;
  }
  if (name == "dialog_save") {
    file_chooser(parent, GTK_FILE_CHOOSER_ACTION_SAVE, options_of(args), std::move(reply));
    return true;
  }
  if (name == "dialog_message") {
    const std::string message = text_arg(args, "message");
    // The page's text is an argument to "%s" and not the format itself, so a percent sign in it is
    // shown as it stands.
    GtkWidget* box =
        gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s", message.c_str());
    const std::string title = text_arg(args, "title");
    if (!title.empty()) gtk_window_set_title(GTK_WINDOW(box), title.c_str());
    // Runs a nested main loop until the box is closed, so the reply tells the page that the
    // operator has dismissed it.
    gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
    reply(bridge::Reply{true, nullptr});
    return true;
  }
  if (name == "opener_open_url") {
    const std::string url = text_arg(args, "url");
    // A missing url reads as empty text, which has no colon, and is therefore refused here too.
    if (!is_external_url(url)) {
      reply(bridge::Reply{false, Json("Not allowed to open " + url)});
      return true;
    }
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
      reply(bridge::Reply{false, Json(error ? std::string(error->message) : "Cannot open " + url)});
      if (error) g_error_free(error);
      return true;
    }
    reply(bridge::Reply{true, nullptr});
    return true;
  }
  if (name == "opener_reveal_item") {
    GFile* file = g_file_new_for_path(text_arg(args, "path").c_str());
    GFile* parent_dir = g_file_get_parent(file);
    char* uri = g_file_get_uri(parent_dir ? parent_dir : file);
    GError* error = nullptr;
    const bool ok = g_app_info_launch_default_for_uri(uri, nullptr, &error);
    reply(ok ? bridge::Reply{true, nullptr}
             : bridge::Reply{false, Json(error ? std::string(error->message) : "Cannot reveal the item")});
    // Freed only now because the reply above copies its message.
    if (error) g_error_free(error);
    g_free(uri);
    if (parent_dir) g_object_unref(parent_dir);
    g_object_unref(file);
    return true;
  }
  return false;
}

}  // namespace lumora::shell
