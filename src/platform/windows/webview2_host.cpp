/*
 * Answers a WebView2 web view's requests, messages, navigations and new-window requests on behalf
 * of one https origin. A page call arrives in on_message, is parsed by the bridge and goes to the
 * dispatch hook; its reply is posted to the window's thread, encoded there and sent to the page as
 * JSON. Reply bodies parked in the bridge, and the page's files, are served through on_resource.
 * The host owns the shared State, while event handlers and replies hold weak references, so late
 * ones find nothing to act on. start() registers everything before it navigates, and the
 * destructor undoes the registrations.
 */
#include "platform/windows/webview2_host.hpp"

#include <shlwapi.h>

#include <string_view>
#include <utility>
#include <vector>

#include "platform/windows/text.hpp"
#include "shell/assets.hpp"
#include "shell/navigation.hpp"
#include "shell/response.hpp"
#include "shell/windows/message_bridge.hpp"

namespace lumora::shell {
namespace {

using platform::windows::callback;
using platform::windows::ComPtr;
using platform::windows::narrow;
using platform::windows::take_string;
using platform::windows::widen;

// The path of a URL on our origin, without query or fragment; nothing for
// any other URL.
std::optional<std::string> own_path(std::string_view url) {
  // The origin followed by "/app.js?v=2#top" gives "/app.js", and the bare origin gives "/". The
  // comparison is exact, including letter case.
  const std::string_view origin = WebView2Host::kOrigin;
  if (url.substr(0, origin.size()) != origin) return std::nullopt;
  // This substr cannot throw: the prefix matched, so the URL is at least as long as the origin.
  std::string_view rest = url.substr(origin.size());
  // A matching prefix does not yet end the host name; requiring a slash also turns away a port or
  // a query placed directly after the origin.
  if (!rest.empty() && rest.front() != '/') return std::nullopt;  // "https://lumora.assets.example/"
  rest = rest.substr(0, rest.find_first_of("?#"));
  return std::string(rest.empty() ? "/" : rest);
}

const char* reason_of(int status) {
  switch (status) {
    case 200: return "OK";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    default: return "Error";
  }
}

}  // namespace

// A handler locks its weak reference for the length of the event, so State survives until that
// handler returns even if the host is destroyed meanwhile.
struct WebView2Host::State {
  ComPtr<ICoreWebView2Environment> environment;
  ComPtr<ICoreWebView2> view;
  bool developer_tools;
  WebView2Hooks hooks;
  MessageBridge bridge{kOrigin};
  NavigationPolicy navigation{kOrigin};
  // Each entry pairs the remove method with the token its add method gave, so one loop can undo
  // different kinds of event.
  std::vector<std::pair<HRESULT (STDMETHODCALLTYPE ICoreWebView2::*)(EventRegistrationToken), EventRegistrationToken>>
      registrations;

  HRESULT configure() const {
    ComPtr<ICoreWebView2Settings> settings;
    HRESULT hr = view->get_Settings(settings.put());
    if (FAILED(hr)) return hr;
    // Off unless the settings file asks: the developer tools could unlock the
    // page, and the default context menu offers "Inspect" and navigation.
    const BOOL dev = developer_tools ? TRUE : FALSE;
    // The braced list is evaluated in full before the loop starts: all five settings are
    // attempted, and the first failure in list order is the one returned.
    for (HRESULT step : {settings->put_AreDevToolsEnabled(dev), settings->put_AreDefaultContextMenusEnabled(dev),
                         settings->put_IsStatusBarEnabled(FALSE), settings->put_IsWebMessageEnabled(TRUE),
                         settings->put_IsScriptEnabled(TRUE)}) {
      if (FAILED(step)) return step;
    }
    return S_OK;
  }

  void send(ICoreWebView2WebResourceRequestedEventArgs* args, Response&& r) const {
    // Header lines are joined by CRLF with none after the last; no-store keeps the web view from
    // reusing an old answer.
    std::wstring headers = L"Content-Type: " + widen(r.content_type) + L"\r\nCache-Control: no-store";
    for (const auto& [name, value] : r.headers) headers += L"\r\n" + widen(name) + L": " + widen(value);
    // SHCreateMemStream copies the bytes, so the stream does not depend on r.body after this call.
    // It returns a reference that is already counted, hence adopt.
    ComPtr<IStream> body = ComPtr<IStream>::adopt(
        SHCreateMemStream(reinterpret_cast<const BYTE*>(r.body.data()), static_cast<UINT>(r.body.size())));
    ComPtr<ICoreWebView2WebResourceResponse> response;
    if (body && SUCCEEDED(environment->CreateWebResourceResponse(
                    body.get(), r.status, widen(reason_of(r.status)).c_str(), headers.c_str(), response.put()))) {
      args->put_Response(response.get());
    }
  }

  HRESULT on_resource(ICoreWebView2WebResourceRequestedEventArgs* args) {
    ComPtr<ICoreWebView2WebResourceRequest> request;
    LPWSTR uri = nullptr;
    if (FAILED(args->get_Request(request.put())) || FAILED(request->get_Uri(&uri))) return S_OK;
    const auto path = own_path(narrow(take_string(uri)));
    if (!path) return S_OK;  // not ours: the filter names only our origin
    // Must come before the "/__lumora/" test, which answers 404 to every path it matches.
    if (path->substr(0, MessageBridge::kReplyPrefix.size()) == MessageBridge::kReplyPrefix) {
      auto body = bridge.take_parked(*path);
      send(args, body ? Response{200, "text/plain; charset=utf-8", std::move(*body), {}}
                      : Response{404, "text/plain", "Not found", {}});
      return S_OK;
    }
    // The bridge's own paths are never page files.
    if (path->substr(0, 10) == "/__lumora/") {
      send(args, Response{404, "text/plain", "Not found", {}});
      return S_OK;
    }
    send(args, asset_response(*path));
    return S_OK;
  }

  // Expects text that is already JSON, and must run on the window's thread.
  void post(const std::string& message) const { view->PostWebMessageAsJson(widen(message).c_str()); }

  // Takes the weak reference as well as using this, because the reply built below can outlive both
  // this event and State.
  HRESULT on_message(const std::weak_ptr<State>& self, ICoreWebView2WebMessageReceivedEventArgs* args) {
    LPWSTR source = nullptr;
    if (FAILED(args->get_Source(&source))) return S_OK;
    if (!own_path(narrow(take_string(source)))) return S_OK;  // only our page may call
    LPWSTR json = nullptr;
    if (FAILED(args->get_WebMessageAsJson(&json))) return S_OK;
    std::string text = narrow(take_string(json));
    auto incoming = bridge.read(text);
    text = std::string();
    if (auto* refused = std::get_if<MessageBridge::Refused>(&incoming)) {
      post(refused->message);
      return S_OK;
    }
    auto* call = std::get_if<MessageBridge::Call>(&incoming);
    // Whatever read() returns that is neither a refusal nor a call is dropped without an answer.
    if (!call) return S_OK;
    // Replies come on whichever thread finished the call; the web view is
    // answered on the window's thread, and not at all once it is gone.
    auto post_to_window = hooks.post_to_window;
    // Captures copies of the hook, the weak reference and the id, never this. Encoding waits for
    // the posted task, which keeps this use of the bridge on the same thread as the event
    // handlers.
    bridge::ReplyFn reply = [self, post_to_window, id = call->id](bridge::Reply r) {
      post_to_window([self, id, r = std::move(r)]() mutable {
        if (auto state = self.lock()) state->post(state->bridge.encode(id, std::move(r)));
      });
    };
    // The reply is passed as a copy because it is needed again when dispatch returns false; a
    // dispatch that returns false must therefore not have called it.
    if (!hooks.dispatch(call->command, std::move(call->args), reply)) {
      reply(bridge::Reply{false, Json(bridge::not_found_text(call->command))});
    }
    return S_OK;
  }

  HRESULT on_navigation(ICoreWebView2NavigationStartingEventArgs* args) const {
    LPWSTR uri = nullptr;
    // An address that cannot be read cannot be judged, so the navigation is cancelled, whereas the
    // other handlers just return here.
    if (FAILED(args->get_Uri(&uri))) return args->put_Cancel(TRUE);
    const std::string target = narrow(take_string(uri));
    // WebView2 reports no modifier keys here: a Ctrl- or Shift-click on a link
    // arrives as a new-window request instead.
    const auto verdict = navigation.decide({NavigationPolicy::Kind::Navigation, target, false, false});
    if (verdict == NavigationPolicy::Verdict::Allow) return S_OK;
    if (verdict == NavigationPolicy::Verdict::RefuseAndOpenOutside) hooks.open_outside(target);
    return args->put_Cancel(TRUE);
  }

  HRESULT on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args) const {
    // Handled without a new web view: no second window, ever.
    args->put_Handled(TRUE);
    // Handled is already set, so every return from here on still opens no window.
    LPWSTR uri = nullptr;
    if (FAILED(args->get_Uri(&uri))) return S_OK;
    const std::string target = narrow(take_string(uri));
    // Our own origin is an https address too, but it exists only in this
    // web view: a browser could do nothing with it.
    if (!own_path(target) && navigation.decide({NavigationPolicy::Kind::NewWindow, target, false, false}) ==
                                 NavigationPolicy::Verdict::RefuseAndOpenOutside) {
      hooks.open_outside(target);
    }
    return S_OK;
  }
};

// Only stores its arguments; the web view is first called in start(). A host dropped before that
// has no registrations to remove.
WebView2Host::WebView2Host(ICoreWebView2Environment* environment, ICoreWebView2* view, bool developer_tools,
                           WebView2Hooks hooks)
    : state_(std::make_shared<State>()) {
  state_->environment = ComPtr<ICoreWebView2Environment>(environment);
  state_->view = ComPtr<ICoreWebView2>(view);
  state_->developer_tools = developer_tools;
  state_->hooks = std::move(hooks);
}

WebView2Host::~WebView2Host() {
  // Also right after a start() that failed halfway, since only successful registrations are
  // listed. The window destroys the host before closing the controller, so the view can still take
  // these calls.
  for (const auto& [remove, token] : state_->registrations) (state_->view.get()->*remove)(token);
}

HRESULT WebView2Host::start() {
  State& s = *state_;
  ICoreWebView2* view = s.view.get();
  const std::weak_ptr<State> self = state_;
  HRESULT hr = s.configure();
  if (FAILED(hr)) return hr;

  // Has the bridge's script run in each new document ahead of the document's own scripts, so it is
  // added before the first navigation.
  hr = view->AddScriptToExecuteOnDocumentCreated(
      widen(s.bridge.page_script()).c_str(),
      callback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
          IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, [](HRESULT, LPCWSTR) { return S_OK; })
          .get());
  if (FAILED(hr)) return hr;

  // WebResourceRequested is raised only for addresses that match a filter; without this one
  // on_resource would never run.
  hr = view->AddWebResourceRequestedFilter((widen(kOrigin) + L"/*").c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  if (FAILED(hr)) return hr;

  EventRegistrationToken token{};
  // The view keeps this handler and State keeps the view, so capturing a strong reference would
  // form a cycle that never frees either.
  hr = view->add_WebResourceRequested(callback<ICoreWebView2WebResourceRequestedEventHandler>(
                                          IID_ICoreWebView2WebResourceRequestedEventHandler,
                                          [self](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
                                            auto state = self.lock();
                                            return state ? state->on_resource(args) : S_OK;
                                          })
                                          .get(),
                                      &token);
  if (FAILED(hr)) return hr;
  // Recorded only after success, with the token copied, so the same variable can serve the next
  // registration.
  s.registrations.emplace_back(&ICoreWebView2::remove_WebResourceRequested, token);

  hr = view->add_WebMessageReceived(callback<ICoreWebView2WebMessageReceivedEventHandler>(
                                        IID_ICoreWebView2WebMessageReceivedEventHandler,
                                        [self](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
                                          auto state = self.lock();
                                          return state ? state->on_message(self, args) : S_OK;
                                        })
                                        .get(),
                                    &token);
  if (FAILED(hr)) return hr;
  s.registrations.emplace_back(&ICoreWebView2::remove_WebMessageReceived, token);

  hr = view->add_NavigationStarting(callback<ICoreWebView2NavigationStartingEventHandler>(
                                        IID_ICoreWebView2NavigationStartingEventHandler,
                                        [self](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                                          auto state = self.lock();
                                          // With State gone there is no policy left to ask, so the
                                          // navigation is cancelled; the new-window handler
                                          // likewise reports the request as handled.
                                          return state ? state->on_navigation(args) : args->put_Cancel(TRUE);
                                        })
                                        .get(),
                                    &token);
  if (FAILED(hr)) return hr;
  s.registrations.emplace_back(&ICoreWebView2::remove_NavigationStarting, token);

  hr = view->add_NewWindowRequested(callback<ICoreWebView2NewWindowRequestedEventHandler>(
                                        IID_ICoreWebView2NewWindowRequestedEventHandler,
                                        [self](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                                          auto state = self.lock();
                                          return state ? state->on_new_window(args) : args->put_Handled(TRUE);
                                        })
                                        .get(),
                                    &token);
  if (FAILED(hr)) return hr;
  s.registrations.emplace_back(&ICoreWebView2::remove_NewWindowRequested, token);

  // Comes last because this navigation already relies on the filter and handlers above, and passes
  // through on_navigation itself. S_OK means only that loading began, not that the page arrived.
  return view->Navigate((widen(kOrigin) + L"/index.html").c_str());
}

}  // namespace lumora::shell
