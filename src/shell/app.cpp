// The window and the web view on WebKitGTK, wired to the pieces that need no
// window: the bridge transport (who may call, how replies travel), the
// navigation policy and the embedded page.
#include "shell/app.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "bridge/dispatcher.hpp"
#include "bridge/parse.hpp"
#include "platform/print_files.hpp"
#include "platform/services.hpp"
#include "platform/system.hpp"
#include "shell/assets.hpp"
#include "shell/bridge_transport.hpp"
#include "shell/navigation.hpp"
#include "shell/shell_ops.hpp"
#include "shell/window_geometry.hpp"
#include "support/big_buffer.hpp"
#include "support/settings.hpp"

namespace lumora::shell {
namespace {

constexpr const char* kAppId = "com.velmont.lumora-desktop";
constexpr const char* kTitle = "lumora-desktop";
constexpr const char* kScheme = "lumora";
constexpr const char* kOrigin = "lumora://app";

// Moves the text to the heap and lends its buffer to the GBytes, so a large body is not copied.
// The data pointer is taken after the move because a short string keeps its characters inside the
// object itself. The string is deleted when the last reference to the GBytes goes.
GBytes* bytes_of(std::string&& text) {
  auto* owned = new std::string(std::move(text));
  return g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
}

// Every answer on the private scheme leaves through here.
void send(WebKitURISchemeRequest* request, Response&& r) {
  // Read before the body is moved out on the next line; afterwards the length would no longer be
  // that of the answer.
  const auto size = static_cast<gint64>(r.body.size());
  GBytes* bytes = bytes_of(std::move(r.body));
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  // The stream holds its own reference to the bytes, so this one can go at once. The response and
  // the stream are released the same way at the end, after the request has been finished with
  // them.
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(r.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, r.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  for (const auto& [name, value] : r.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// Reads until the stream ends. `expected` is a sizing hint and no limit: with 0 the string grows
// as data arrives, and a longer body is still read in full. A read error ends the loop like the
// end of the stream, leaving what had arrived so far.
std::string read_body(WebKitURISchemeRequest* request, std::size_t expected) {
  std::string body;
  GInputStream* in = webkit_uri_scheme_request_get_http_body(request);
  if (!in) return body;
  // A photo's data URL is tens of megabytes: one buffer of the announced
  // size, with room for the parser's padding, instead of repeated growth.
  if (expected > 0) {
    // clear() sets the length back to 0 but keeps the capacity, so the appends below fill this one
    // buffer.
    resize_fresh(body, expected + bridge::parse_padding());
    body.clear();
  }
  char chunk[65536];
  for (;;) {
    gssize n = g_input_stream_read(in, chunk, sizeof chunk, nullptr, nullptr);
    if (n <= 0) break;
    body.append(chunk, static_cast<std::size_t>(n));
  }
  g_object_unref(in);
  return body;
}

// Holds one run of the application. run() starts the page load and enters the main loop, whose
// "activate" signal builds the window around the view that is already loading. From then on WebKit
// calls back into on_request for files and commands, and decide_policy for navigations. The
// callbacks hold a bare pointer to this object, so it must stay in place and outlive the main
// loop.
class App final : public Shell {
 public:
  // Members are initialised in declaration order, and this relies on it: developer_tools_ is
  // copied out of the services before the dispatcher takes them by move. Declaring dispatcher_
  // above developer_tools_ would read the setting from a moved-from object.
  App(const AppOptions& options, platform::Services services)
      : options_(options),
        developer_tools_(services.settings.developerTools),
        dispatcher_(std::move(services)),
        navigation_(kOrigin) {}

  int run() {
    // The desktop ties a window to its launcher by the window's class. On
    // X11 that is the program name unless set; make it the application id,
    // which is what Wayland reports and what the launcher names.
    g_set_prgname(kAppId);
    gdk_set_program_class(kAppId);
    // Non-unique: a second start is an independent instance with its own window.
    app_ = gtk_application_new(kAppId, G_APPLICATION_NON_UNIQUE);
    // Emitted from inside g_application_run, so activate() runs after start_page() below and finds
    // view_ already set.
    g_signal_connect(app_, "activate",
                     G_CALLBACK(+[](GtkApplication*, gpointer self) { static_cast<App*>(self)->activate(); }), this);
    // A polite stop (session logout, a test harness) closes the window normally.
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
      // GLib runs this callback from the main loop and not inside the signal handler itself, so it
      // may call GTK and GLib freely. The source removes itself after its first signal.
      g_unix_signal_add(
          sig,
          +[](gpointer self) -> gboolean {
            static_cast<App*>(self)->quit(0);
            return G_SOURCE_REMOVE;
          },
          this);
    }
    start_page();
    const int status = g_application_run(G_APPLICATION(app_), 0, nullptr);
    // The path is set in place_window(), so an empty one means the window was never built and
    // there is no geometry worth writing over the saved one.
    if (!geometry_file_.empty()) save_window_geometry(geometry_file_, geometry_);
    g_object_unref(app_);
    // A status given to quit() wins, 0 included; the initial -1 means quit() was not called, and
    // GApplication's own status is returned.
    return exit_status_ >= 0 ? exit_status_ : status;
  }

  // Wraps the body in an async function and serialises what it returns: "return {a: 1};" reaches
  // `done` as the text {"a":1}. The body is joined on one line, so it must not end in a //
  // comment, which would swallow the closing brackets. `done` is called later, from the main loop,
  // and view_ must exist by then.
  void run_script(const std::string& body, std::function<void(bool, std::string)> done) override {
    // The callback has to outlive this call, so it goes to the heap; the completion handler takes
    // it back into a unique_ptr, which frees it on the failure path as well as on success.
    auto* cb = new std::function<void(bool, std::string)>(std::move(done));
    const std::string wrapped = "return JSON.stringify(await (async () => {" + body + "})());";
    webkit_web_view_call_async_javascript_function(
        view_, wrapped.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::function<void(bool, std::string)>> fn(
              static_cast<std::function<void(bool, std::string)>*>(data));
          GError* error = nullptr;
          JSCValue* value =
              webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
          // No value means that the script threw, its promise was rejected or it could not be run;
          // the error then carries the message passed on as the result.
          if (!value) {
            (*fn)(false, error ? error->message : "script failed");
            if (error) g_error_free(error);
            return;
          }
          char* text = jsc_value_to_string(value);
          (*fn)(true, text ? text : "");
          g_free(text);
          g_object_unref(value);
        },
        cb);
  }

  bool open_inspector() override {
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(view_);
    webkit_web_inspector_show(inspector);
    // The show call reports nothing itself, so the presence of an inspector view is what tells
    // whether one came up.
    return webkit_web_inspector_get_web_view(inspector) != nullptr;
  }

  // Stores the status before stopping the loop, because run() reads it once g_application_run
  // returns. A negative status would count as none given.
  void quit(int status) override {
    exit_status_ = status;
    g_application_quit(G_APPLICATION(app_));
  }

 private:
  // The web view and its page load start before the application registers
  // on the session bus: the web engine's processes take a quarter of a
  // second to start, and the registration's round trips then overlap them.
  void start_page() {
    const std::string data_dir = std::string(g_get_user_data_dir()) + "/lumora-desktop";
    const std::string cache_dir = std::string(g_get_user_cache_dir()) + "/lumora-desktop";
    // Local storage lives under the data directory and so survives restarts.
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
    // The context takes its own reference to the data manager, as the view later does to the
    // context and the content manager; the local references are therefore dropped right after each
    // hand-over.
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    webkit_web_context_register_uri_scheme(
        context, kScheme,
        +[](WebKitURISchemeRequest* request, gpointer self) { static_cast<App*>(self)->on_request(request); }, this,
        nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Secure makes the page count as a secure context, and CORS-enabled lets fetch() use the
    // scheme, which is how the page's commands travel.
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // Injecting at document start defines the bridge before the page's own scripts run. Limiting
    // it to the top frame keeps the token, which is part of the script text, out of child frames.
    WebKitUserScript* script =
        webkit_user_script_new(transport_.page_script().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);

    // Built with g_object_new because the context and the content manager can only be set during
    // construction. The view starts with a floating reference, which the window takes over at
    // gtk_container_add in activate().
    view_ = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
    g_object_unref(content);
    g_object_unref(context);
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    // Off unless the settings file asks: the inspector could unlock the page.
    webkit_settings_set_enable_developer_extras(settings, developer_tools_ ? TRUE : FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

    g_signal_connect(
        view_, "decide-policy",
        G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType t, gpointer self) -> gboolean {
          return static_cast<App*>(self)->decide_policy(d, t);
        }),
        this);
    g_signal_connect(view_, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* {
                       return nullptr;  // no second web view, ever
                     }),
                     nullptr);
    g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer self) {
                       auto* app = static_cast<App*>(self);
                       // The flag is set before the callback runs, and it limits the callback to
                       // one call: a reload, such as the one after a web process has ended,
                       // finishes loading again but must not start the probe twice.
                       if (e == WEBKIT_LOAD_FINISHED && !app->loaded_once_ && app->options_.on_page_loaded) {
                         app->loaded_once_ = true;
                         app->options_.on_page_loaded(*app);
                       }
                     }),
                     this);
    // A reload starts a new web process and puts the page back in the same window. The user script
    // is still registered with the content manager, so the bridge is defined again with the same
    // token; state the page held only in memory is lost.
    g_signal_connect(
        view_, "web-process-terminated",
        G_CALLBACK(+[](WebKitWebView* v, WebKitWebProcessTerminationReason, gpointer) { webkit_web_view_reload(v); }),
        nullptr);

    // Comes last, when the scheme handler, the start-up script and the signal handlers are in
    // place for the first request.
    webkit_web_view_load_uri(view_, (std::string(kOrigin) + "/index.html").c_str());
  }

  void activate() {
    window_ = gtk_application_window_new(app_);
    gtk_window_set_title(GTK_WINDOW(window_), kTitle);
    // Size, position and maximized state are set before the window is shown, so that it appears in
    // its place at once and does not jump there.
    place_window(std::string(g_get_user_data_dir()) + "/lumora-desktop");
    set_icon();
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show_all(window_);
  }

  // Opens at the remembered size and place (800 × 600 the first time) and keeps
  // track of both while the window lives, for the next run.
  void place_window(const std::string& data_dir) {
    // Setting this path also turns on the save at the end of run().
    geometry_file_ = std::filesystem::path(data_dir) / "window.json";
    // Stays 0 × 0 when no display or monitor is found, so geometry_for_screen gets zeros for an
    // unknown screen.
    GdkRectangle area{0, 0, 0, 0};
    if (GdkDisplay* display = gdk_display_get_default()) {
      GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
      // Not every display names a primary monitor, so the first one in the list stands in.
      if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
      if (monitor) gdk_monitor_get_workarea(monitor, &area);
    }
    geometry_ = geometry_for_screen(load_window_geometry(geometry_file_), area.width, area.height);
    GtkWindow* window = GTK_WINDOW(window_);
    gtk_window_set_default_size(window, geometry_.width, geometry_.height);
    // The coordinates are optional and apply as a pair; with one missing, placement is left to the
    // window manager.
    if (geometry_.x && geometry_.y) gtk_window_move(window, *geometry_.x, *geometry_.y);
    // The default size set above is what the window returns to: a saved 800 × 600 with the
    // maximized flag opens maximized and shrinks to 800 × 600 when restored.
    if (geometry_.maximized) gtk_window_maximize(window);
    g_signal_connect(window_, "configure-event", G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer self) -> gboolean {
                       auto& g = static_cast<App*>(self)->geometry_;
                       // A maximized window keeps the size it returns to.
                       if (!gtk_window_is_maximized(GTK_WINDOW(w))) {
                         int x = 0;
                         int y = 0;
                         // The size is asked of the window and not read from the event, because
                         // this is the measure gtk_window_set_default_size expects at the next
                         // start; the event's size may include decorations drawn by the client.
                         gtk_window_get_size(GTK_WINDOW(w), &g.width, &g.height);
                         gtk_window_get_position(GTK_WINDOW(w), &x, &y);
                         g.x = x;
                         g.y = y;
                       }
                       // FALSE lets GTK's own handling of the event go on.
                       return FALSE;
                     }),
                     this);
    g_signal_connect(
        window_, "window-state-event", G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* e, gpointer self) -> gboolean {
          static_cast<App*>(self)->geometry_.maximized = (e->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
          return FALSE;
        }),
        this);
  }

  void set_icon() {
    const Asset* icon = find_asset("/favicon.png");
    // find_asset falls back to the entry document for a path it does not know, so a non-null
    // result is not enough: without the comparison, HTML would be fed to the image loader.
    if (!icon || std::string(icon->path) != "/favicon.png") return;
    auto bytes = asset_bytes(*icon);
    if (!bytes) return;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    // Both calls must succeed, since the loader may finish decoding only on close. The pixbuf
    // belongs to the loader, and the window takes its own reference, so the loader can be released
    // below.
    if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes->data()), bytes->size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
      if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) gtk_window_set_icon(GTK_WINDOW(window_), pixbuf);
    } else {
      // A loader must be closed before its last reference goes, after a failed write too; closing
      // it twice does no harm.
      gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
  }

  // Translates WebKit's decision into a NavigationPolicy request and carries out the verdict. A
  // response decision is a different WebKit type without a navigation action, so it must not reach
  // the cast below; it goes to the policy with the Response kind and an empty target.
  gboolean decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) const {
    NavigationPolicy::Request r{NavigationPolicy::Kind::Response, {}};
    // Declared outside the branch because the switch needs the address again when it is to be
    // opened outside.
    std::string target;
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
      auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      target = uri ? uri : "";
      r.kind = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ? NavigationPolicy::Kind::NewWindow
                                                                     : NavigationPolicy::Kind::Navigation;
      r.target = target;
      r.link_clicked = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
      r.modifier_held = (webkit_navigation_action_get_modifiers(action) & (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) != 0;
    }
    switch (navigation_.decide(r)) {
      case NavigationPolicy::Verdict::Allow: webkit_policy_decision_use(decision); break;
      case NavigationPolicy::Verdict::RefuseAndOpenOutside:
        open_external(target);
        webkit_policy_decision_ignore(decision);
        break;
      case NavigationPolicy::Verdict::Refuse: webkit_policy_decision_ignore(decision); break;
    }
    // TRUE tells WebKit that the decision is settled here, so each verdict has to end in either
    // use or ignore; one without them would leave the load hanging.
    return TRUE;
  }

  void on_request(WebKitURISchemeRequest* request) {
    // Only our own web view's page may talk to the host.
    if (webkit_uri_scheme_request_get_web_view(request) != view_) {
      GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "Not allowed");
      webkit_uri_scheme_request_finish_error(request, e);
      g_error_free(e);
      return;
    }
    const std::string path = webkit_uri_scheme_request_get_path(request);
    // "/__lumora/invoke/print_sheet" becomes the command "print_sheet"; a path without the prefix,
    // such as "/index.html", is looked up among the embedded files.
    if (auto name = BridgeTransport::command_of(path)) {
      on_invoke(request, *name);
      return;
    }
    send(request, asset_response(path));
  }

  // Checks the caller before reading the body, then offers the command to the dispatcher and to
  // the shell's own operations. The answer may come during this call or later from another thread;
  // both ways end in respond().
  void on_invoke(WebKitURISchemeRequest* request, const std::string& name) {
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    // Missing headers give a null token, which accepts() refuses, so the headers are known to be
    // non-null below that check.
    const char* token = headers ? soup_message_headers_get_one(headers, BridgeTransport::kTokenHeader) : nullptr;
    if (!transport_.accepts(webkit_uri_scheme_request_get_http_method(request), token)) {
      send(request, BridgeTransport::refusal());
      return;
    }
    // The announced length only sizes the buffer: 3000 reserves 3000 bytes plus padding, while a
    // missing length (0) or one of 4 GiB or more (4294967296) passes 0 and lets the buffer grow.
    const goffset length = soup_message_headers_get_content_length(headers);
    std::string body =
        read_body(request, length > 0 && length < (goffset(1) << 32) ? static_cast<std::size_t>(length) : 0);
    Json args = BridgeTransport::arguments(body);
    // The arguments are parsed by now, so the raw text is dropped before the command runs; a photo
    // would otherwise be held twice.
    body = std::string();

    // Keeps the request alive until its reply has been sent. The matching unref is in the release
    // function below, so reply_on_main must be called exactly once: a second call would release
    // the request twice, and no call would leak it.
    g_object_ref(request);
    auto reply_on_main = [this, request](bridge::Reply reply) {
      struct Pending {
        App* app;
        WebKitURISchemeRequest* request;
        bridge::Reply reply;
      };
      // A null context means the main one. Called on the window's thread while the loop runs, this
      // answers at once; from another thread it queues the answer. WebKit and next_push_ are thus
      // touched on the window's thread only.
      g_main_context_invoke_full(
          nullptr, G_PRIORITY_DEFAULT,
          +[](gpointer p) -> gboolean {
            auto* pending = static_cast<Pending*>(p);
            pending->app->respond(pending->request, std::move(pending->reply));
            return G_SOURCE_REMOVE;
          },
          new Pending{this, request, std::move(reply)},
          +[](gpointer p) {
            auto* pending = static_cast<Pending*>(p);
            g_object_unref(pending->request);
            delete pending;
          });
    };
    // The first handler that returns true owns the reply. One that returns false must not have
    // called reply_on_main, because the next in line answers the same request.
    if (dispatcher_.dispatch(name, args, reply_on_main)) return;
    if (run_shell_operation(GTK_WINDOW(window_), name, args, reply_on_main)) return;
    reply_on_main(bridge::Reply{false, Json(bridge::not_found_text(name))});
  }

  // On the window's thread, once the call has finished.
  void respond(WebKitURISchemeRequest* request, bridge::Reply&& reply) {
    auto encoded = transport_.encode(std::move(reply), view_ != nullptr);
    if (!encoded.push_script.empty()) {
      // The script is sent first, but nothing depends on that: the page pairs it with the response
      // by id, whichever arrives earlier.
      webkit_web_view_evaluate_javascript(view_, encoded.push_script.data(),
                                          static_cast<gssize>(encoded.push_script.size()), nullptr, nullptr, nullptr,
                                          nullptr, nullptr);
      encoded.push_script = std::string();
    }
    send(request, std::move(encoded.response));
  }

  // A reference, so the caller's options must live as long as this object.
  const AppOptions& options_;
  bool developer_tools_;
  bridge::Dispatcher dispatcher_;
  BridgeTransport transport_;
  NavigationPolicy navigation_;
  GtkApplication* app_ = nullptr;
  GtkWidget* window_ = nullptr;
  std::filesystem::path geometry_file_;
  WindowGeometry geometry_;
  // Null until start_page() has run; on_request compares each request's view with it.
  WebKitWebView* view_ = nullptr;
  bool loaded_once_ = false;
  int exit_status_ = -1;
};

}  // namespace

// The opened store's handle stays in a local until the function returns, so it is released after
// the App. A settings warning is printed but does not stop the start.
int run_app(const AppOptions& options) {
  // The first screen asks for the saved session; its store opens while the
  // window and the web engine start.
  const auto secret_store_opening = platform::prepare_secret_store();
  // Needed before the App, because start_page() creates a widget ahead of g_application_run, where
  // GTK would otherwise be initialised. The checking form returns FALSE without a display, which
  // allows a message and status 1.
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "lumora-desktop: the application failed to run: cannot open a display\n");
    return 1;
  }
  auto loaded = load_settings(platform::settings_path());
  if (loaded.warning) std::fprintf(stderr, "%s\n", loaded.warning->c_str());
  // Customers' documents and photos do not outlive the day: what a crash or
  // a power cut left behind goes at the next start, this run's files when
  // its window has closed.
  platform::remove_stale_print_files();
  int status = 0;
  {
    // The inner block destroys the App, and with it the dispatcher and its services, before the
    // print files are removed below.
    App app(options, platform::default_services(loaded.settings));
    status = app.run();
  }
  platform::remove_own_print_files();
  return status;
}

}  // namespace lumora::shell
