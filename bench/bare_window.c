/* The floor of bench/startup.sh: a bare WebKitGTK window that loads a tiny
 * page from a private scheme and reports, from inside the page, the moment
 * its first frame is painted (epoch milliseconds), then quits.
 *   bare_window [ANSWER-FILE]
 * Build: cc -O2 bare_window.c -o bare_window $(pkg-config --cflags --libs webkit2gtk-4.1) */
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>

static const char kPage[] =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>bare</title></head>"
    "<body><p>bare</p></body></html>";

static const char *answer_file;

static void on_request(WebKitURISchemeRequest *request, gpointer unused) {
  (void)unused;
  GInputStream *stream = g_memory_input_stream_new_from_data(kPage, sizeof kPage - 1, NULL);
  webkit_uri_scheme_request_finish(request, stream, sizeof kPage - 1, "text/html");
  g_object_unref(stream);
}

static void on_answer(GObject *view, GAsyncResult *result, gpointer unused) {
  (void)unused;
  GError *error = NULL;
  JSCValue *value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  char *text = value ? jsc_value_to_string(value) : g_strdup(error ? error->message : "failed");
  FILE *f = answer_file ? fopen(answer_file, "w") : stdout;
  if (f) {
    fprintf(f, "%s %s\n", value ? "ok" : "failed", text);
    if (f != stdout) fclose(f);
  }
  g_free(text);
  if (value) g_object_unref(value);
  if (error) g_error_free(error);
  gtk_main_quit();
}

static void on_load(WebKitWebView *view, WebKitLoadEvent event, gpointer unused) {
  (void)unused;
  if (event != WEBKIT_LOAD_FINISHED) return;
  /* Painted: the second animation frame starts once the first is on screen. */
  static const char kScript[] =
      "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));"
      "return JSON.stringify({ paintedAt: Date.now(), timeOrigin: performance.timeOrigin });";
  webkit_web_view_call_async_javascript_function(view, kScript, -1, NULL, NULL, NULL, NULL, on_answer, NULL);
}

int main(int argc, char **argv) {
  answer_file = argc > 1 ? argv[1] : NULL;
  gtk_init(&argc, &argv);
  WebKitWebContext *context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "bare", on_request, NULL, NULL);
  WebKitWebView *view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, NULL));
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load), NULL);
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  /* The load starts before the window is shown, as in the application: shown
   * first, 4 of 10 starts waited half a second more for the navigation. */
  webkit_web_view_load_uri(view, "bare://app/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
