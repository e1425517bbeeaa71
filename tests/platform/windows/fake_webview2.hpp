/*
 * Stands in for the chain of objects the shell walks: an environment creates controllers, each
 * controller owns a view, and each view owns its settings. The view keeps the shell's event
 * handlers, and the helper functions at the end build an argument object, invoke the stored
 * handler and read back what it left there. Everything happens synchronously on the calling
 * thread, so the shell must have subscribed before a test raises an event, and the outcome is
 * ready when the helper returns. The fakes' state is public, so tests set it up and inspect it
 * without going through COM.
 */
#pragma once
// Fake WebView2 objects: the SDK's COM interfaces implemented by the tests,
// so that the shell's WebView2 code runs without a WebView2 Runtime. Each
// fake records what the shell set or asked for and lets the test raise the
// events the shell subscribed to. Methods the shell does not use answer
// E_NOTIMPL.
#include <WebView2.h>
#include <shlwapi.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/windows/com.hpp"

namespace lumora::fake_webview2 {

using platform::windows::ComPtr;

// COM strings handed out belong to the caller, who frees them with CoTaskMemFree, so each call
// makes a new copy in that allocator. The extra element carries the terminator: "GET" takes four
// wchar_t, which is 8 bytes on Windows.
inline LPWSTR co_string(const std::wstring& s) {
  auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((s.size() + 1) * sizeof(wchar_t)));
  std::copy(s.c_str(), s.c_str() + s.size() + 1, out);
  return out;
}

// Converts in two passes: the first call has no output buffer and returns the number of bytes
// needed, the second fills a string of that size. The length is passed explicitly, so the view
// needs no terminator and none is counted. Empty text makes the API return 0, which ends as an
// empty string.
inline std::string utf8(std::wstring_view text) {
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

// The reverse of utf8, with the same two passes. Sizes count UTF-16 units, not characters or
// bytes: the two bytes C3 A9 become one unit, while a four-byte emoji becomes two.
inline std::wstring utf16(std::string_view text) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

// IUnknown for the fakes: counted, gone at zero, answering to its own IID.
// (COM interfaces have no virtual destructor; this base has one.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
template <class I>
class Unknown : public I {
 public:
  explicit Unknown(const IID& iid) : iid_(iid) {}
  // The reference count belongs to one object at one address, so a copy would have no meaningful
  // count.
  Unknown(const Unknown&) = delete;
  Unknown& operator=(const Unknown&) = delete;
  // Release deletes through this base, so the destructor must be virtual for the strings, vectors
  // and ComPtrs of the derived fakes to be destroyed.
  virtual ~Unknown() = default;
  // Only IUnknown and the one interface named at construction are offered. If the shell asks for a
  // later interface, such as a numbered successor of ICoreWebView2, it gets E_NOINTERFACE and a
  // null pointer, and the fake has to be extended.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid_)) {
      *out = static_cast<I*>(this);
      // A successful query hands out a reference of its own, which the caller must release.
      this->AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The new count is kept in a local because refs_ no longer exists after the delete. As the
    // object deletes itself, fakes must be created with new and never live on the stack.
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

 private:
  // Held by reference, so the IID must outlive the object; the fakes pass the SDK's global
  // constants.
  const IID& iid_;
  // A new object already counts its creator, which is why the fakes are passed to ComPtr's adopt.
  // The count is a plain integer without interlocked access, so a fake has to stay on one thread.
  ULONG refs_ = 1;
};
#pragma GCC diagnostic pop

// Five switches that the shell can set and read back through the interface, while a test reads the
// same values directly as fields. Since they start as TRUE, a FALSE shows that the shell turned
// the feature off.
class FakeSettings final : public Unknown<ICoreWebView2Settings> {
 public:
  FakeSettings() : Unknown(IID_ICoreWebView2Settings) {}
  // WebView2's own defaults: everything on.
  BOOL dev_tools = TRUE, context_menus = TRUE, status_bar = TRUE, web_messages = TRUE, scripts = TRUE;
  static HRESULT get(BOOL value, BOOL* out) {
    *out = value;
    return S_OK;
  }
  // The field comes in by reference so that the assignment reaches the member and not a copy.
  static HRESULT set(BOOL& value, BOOL to) {
    value = to;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL* out) override { return get(scripts, out); }
  HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL to) override { return set(scripts, to); }
  HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL* out) override { return get(web_messages, out); }
  HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL to) override { return set(web_messages, to); }
  HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL* out) override { return get(status_bar, out); }
  HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL to) override { return set(status_bar, to); }
  HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL* out) override { return get(dev_tools, out); }
  HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL to) override { return set(dev_tools, to); }
  HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL* out) override { return get(context_menus, out); }
  HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL to) override { return set(context_menus, to); }
  // Not used by the host.
  HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL*) override { return E_NOTIMPL; }
  // E_NOTIMPL is a failure code and the stubs leave their output parameters untouched, so a caller
  // must check the result before it reads them.
  HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsBuiltInErrorPageEnabled(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL) override { return E_NOTIMPL; }
};

// Holds what the shell passed to FakeEnvironment::CreateWebResourceResponse. The function request
// casts the stored answer back to this class to read its fields.
class FakeResponse final : public Unknown<ICoreWebView2WebResourceResponse> {
 public:
  FakeResponse() : Unknown(IID_ICoreWebView2WebResourceResponse) {}
  // May be null for a response without content; both get_Content and request allow for that.
  ComPtr<IStream> body;
  int status = 0;
  // The headers stay the raw text the shell supplied. get_Headers is not implemented, so tests
  // search this text through Answer::has_header.
  std::wstring reason, headers;
  HRESULT STDMETHODCALLTYPE get_Content(IStream** out) override {
    *out = body.get();
    // The caller gets a reference of its own while body keeps its one. A missing body is reported
    // as S_OK with a null pointer.
    if (*out) (*out)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_StatusCode(int* out) override {
    *out = status;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* out) override {
    *out = co_string(reason);
    return S_OK;
  }
  // Not used by the host.
  HRESULT STDMETHODCALLTYPE put_Content(IStream*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_StatusCode(int) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR) override { return E_NOTIMPL; }
};

// The request half of FakeResourceArgs. The test helper fills in the URL, and the method is GET
// for each request.
class FakeRequest final : public Unknown<ICoreWebView2WebResourceRequest> {
 public:
  FakeRequest() : Unknown(IID_ICoreWebView2WebResourceRequest) {}
  std::wstring url;
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override {
    *out = co_string(url);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* out) override {
    *out = co_string(L"GET");
    return S_OK;
  }
  // Not used by the host.
  HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Content(IStream**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Content(IStream*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders**) override { return E_NOTIMPL; }
};

// Carries one resource request to the shell's handler and the response back: the handler reads
// get_Request and calls put_Response, then the helper request looks at the stored answer.
class FakeResourceArgs final : public Unknown<ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  FakeResourceArgs() : Unknown(IID_ICoreWebView2WebResourceRequestedEventArgs) {}
  // Typed as the fake and not as the interface, so that request can set the URL. It exists from
  // construction on, which is why get_Request adds its reference without a null check.
  ComPtr<FakeRequest> req = ComPtr<FakeRequest>::adopt(new FakeRequest);
  // Stays null until the handler calls put_Response, and that is how request recognises a request
  // left unanswered.
  ComPtr<ICoreWebView2WebResourceResponse> answer;
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** out) override {
    *out = req.get();
    (*out)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** out) override {
    *out = answer.get();
    if (*out) (*out)->AddRef();
    return S_OK;
  }
  // A later call replaces the earlier response, so the last one set is what the test sees.
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
    answer = ComPtr<ICoreWebView2WebResourceResponse>(response);
    return S_OK;
  }
  // The context is FETCH whatever the URI, so a handler that treats documents or images
  // differently cannot be tested through this fake as it stands.
  HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* out) override {
    *out = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH;
    return S_OK;
  }
  // Not used by the host.
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override { return E_NOTIMPL; }
};

// Carries one message from the page to the shell. The source travels beside the JSON, so a test
// can make the same message appear to come from a different address.
class FakeMessageArgs final : public Unknown<ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  FakeMessageArgs() : Unknown(IID_ICoreWebView2WebMessageReceivedEventArgs) {}
  std::wstring source, json;
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* out) override {
    *out = co_string(source);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* out) override {
    *out = co_string(json);
    return S_OK;
  }
  // Not used by the host.
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR*) override { return E_NOTIMPL; }
};

// Carries a navigation's target to the shell and its verdict back.
class FakeNavigationArgs final : public Unknown<ICoreWebView2NavigationStartingEventArgs> {
 public:
  FakeNavigationArgs() : Unknown(IID_ICoreWebView2NavigationStartingEventArgs) {}
  std::wstring target;
  // Starts as FALSE, so a navigation the handler leaves alone counts as allowed.
  BOOL cancelled = FALSE;
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override {
    *out = co_string(target);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* out) override {
    *out = cancelled;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL to) override {
    cancelled = to;
    return S_OK;
  }
  // Not used by the host.
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64*) override { return E_NOTIMPL; }
};

// Arguments for a page's attempt to open a window. No helper below raises this event, so a test
// fills in the target and invokes the view's newWindowRequested handler itself, then checks
// was_handled and new_window.
class FakeNewWindowArgs final : public Unknown<ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  FakeNewWindowArgs() : Unknown(IID_ICoreWebView2NewWindowRequestedEventArgs) {}
  std::wstring target;
  BOOL was_handled = FALSE;
  // Null unless the handler supplied a view of its own for the new window.
  ComPtr<ICoreWebView2> new_window;
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override {
    *out = co_string(target);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* view) override {
    new_window = ComPtr<ICoreWebView2>(view);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** out) override {
    *out = new_window.get();
    if (*out) (*out)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL to) override {
    was_handled = to;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* out) override {
    *out = was_handled;
    return S_OK;
  }
  // Not used by the host.
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_WindowFeatures(ICoreWebView2WindowFeatures**) override { return E_NOTIMPL; }
};

// Records the shell's calls in order and keeps one handler for each of four events. Adding a
// second handler for the same event replaces the first, and the remove methods clear the slot
// without looking at the token. Tests call the stored handlers, mostly through the helpers below.
class FakeView final : public Unknown<ICoreWebView2> {
 public:
  FakeView() : Unknown(IID_ICoreWebView2) {}
  ComPtr<FakeSettings> fake_settings = ComPtr<FakeSettings>::adopt(new FakeSettings);
  // Both lists grow in call order; page_token relies on the first script being the one that holds
  // the token.
  std::vector<std::wstring> scripts, navigated;
  // Filters are recorded but not applied: request calls the handler for any URI. A test that cares
  // about the filter must check this list itself.
  std::vector<std::pair<std::wstring, COREWEBVIEW2_WEB_RESOURCE_CONTEXT>> filters;
  std::vector<std::string> posted;  // the messages to the page, as JSON text
  // Each of these is null before the shell subscribes and again after it unsubscribes, so they
  // must be tested before a call.
  ComPtr<ICoreWebView2WebResourceRequestedEventHandler> webResourceRequested;
  ComPtr<ICoreWebView2WebMessageReceivedEventHandler> webMessageReceived;
  ComPtr<ICoreWebView2NavigationStartingEventHandler> navigationStarting;
  ComPtr<ICoreWebView2NewWindowRequestedEventHandler> newWindowRequested;
  // Shared by the four add methods and raised before use, so the tokens run 1, 2, 3, 4 across the
  // events and none is 0.
  std::int64_t next_token = 0;
  // Counts calls to the four remove methods together, so a shell that subscribed to all four
  // events and undid each subscription once leaves 4 here.
  int removed = 0;
  // What a test makes of the page's start and of each message to the page.
  std::function<void(FakeView&)> on_navigate;
  // Runs inside PostWebMessageAsJson, so a test can answer a message before the shell's call
  // returns.
  std::function<void(const std::string&)> on_post;
  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** out) override {
    *out = fake_settings.get();
    (*out)->AddRef();
    return S_OK;
  }
  // Notes the address first, so that the hook can already see it, then runs the hook before
  // returning. NavigationStarting is not raised from here; a test does that with the function
  // navigate.
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    navigated.emplace_back(uri);
    if (on_navigate) on_navigate(*this);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                   EventRegistrationToken* token) override {
    // The handler is kept in a ComPtr because the event may be raised long after this call has
    // returned.
    navigationStarting = ComPtr<ICoreWebView2NavigationStartingEventHandler>(handler);
    *token = EventRegistrationToken{++next_token};
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken) override {
    navigationStarting = nullptr;
    // Counted even if the slot was already empty, so a double removal shows up as a higher number.
    ++removed;
    return S_OK;
  }
  // The completion handler is called before this returns, with the id "1" for each script. A null
  // handler is accepted; otherwise the handler's own result becomes the result of the call.
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
    scripts.emplace_back(script);
    return handler ? handler->Invoke(S_OK, L"1") : S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
    // Kept as UTF-8 so that tests can compare with ordinary strings or hand the text to a JSON
    // parser.
    posted.push_back(utf8(json));
    // The hook gets a reference into the vector. If it causes another message to be posted, the
    // vector may move its elements, so such a hook has to copy the text first.
    if (on_post) on_post(posted.back());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                   EventRegistrationToken* token) override {
    webMessageReceived = ComPtr<ICoreWebView2WebMessageReceivedEventHandler>(handler);
    *token = EventRegistrationToken{++next_token};
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken) override {
    webMessageReceived = nullptr;
    ++removed;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                   EventRegistrationToken* token) override {
    newWindowRequested = ComPtr<ICoreWebView2NewWindowRequestedEventHandler>(handler);
    *token = EventRegistrationToken{++next_token};
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken) override {
    // After this, request returns to its caller unanswered only for its own event; here the
    // cleared slot is for the test to check, as no helper raises this event.
    newWindowRequested = nullptr;
    ++removed;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
    webResourceRequested = ComPtr<ICoreWebView2WebResourceRequestedEventHandler>(handler);
    *token = EventRegistrationToken{++next_token};
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken) override {
    // From here on request finds no handler and reports the request as unanswered.
    webResourceRequested = nullptr;
    ++removed;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(const LPCWSTR uri,
                                                          const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
    filters.emplace_back(uri, context);
    return S_OK;
  }
  // Not used by the host.
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR) override { return E_NOTIMPL; }
  // Refused subscriptions write no token. To support another event, give it a handler field and an
  // add and remove pair like the four above.
  HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler*,
                                               EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_SourceChanged(ICoreWebView2SourceChangedEventHandler*,
                                              EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_HistoryChanged(ICoreWebView2HistoryChangedEventHandler*,
                                               EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_HistoryChanged(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler*,
                                                    EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken) override { return E_NOTIMPL; }
  // Takes the same handler type as NavigationStarting but is a separate event, so navigation
  // inside frames is not covered by navigationStarting.
  HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler*,
                                                        EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(ICoreWebView2NavigationCompletedEventHandler*,
                                                         EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler*,
                                                    EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler*,
                                                    EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler*,
                                              EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR) override { return E_NOTIMPL; }
  // The completion handler is not called, so the failure code is the only sign to the caller; code
  // that waits for completion regardless would wait for nothing.
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR, ICoreWebView2ExecuteScriptCompletedHandler*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT, IStream*,
                                           ICoreWebView2CapturePreviewCompletedHandler*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Reload() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE
  CallDevToolsProtocolMethod(LPCWSTR, LPCWSTR, ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GoBack() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GoForward() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(LPCWSTR,
                                                             ICoreWebView2DevToolsProtocolEventReceiver**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Stop() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(ICoreWebView2DocumentTitleChangedEventHandler*,
                                                     EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR, VARIANT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(
      ICoreWebView2ContainsFullScreenElementChangedEventHandler*, EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_ContainsFullScreenElementChanged(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL*) override { return E_NOTIMPL; }
  // Since removal is refused, the list of filters only grows.
  HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(const LPCWSTR,
                                                             const COREWEBVIEW2_WEB_RESOURCE_CONTEXT) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler*,
                                                     EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventRegistrationToken) override { return E_NOTIMPL; }
};

// Holds the window-related state the shell sets on a web view. The position and visibility are
// stored and nothing is drawn, so no real window is needed for them.
class FakeController final : public Unknown<ICoreWebView2Controller> {
 public:
  FakeController() : Unknown(IID_ICoreWebView2Controller) {}
  // Created with the controller and kept as long as it lives, so get_CoreWebView2 hands out the
  // same view each time.
  ComPtr<FakeView> view = ComPtr<FakeView>::adopt(new FakeView);
  // Set by FakeEnvironment before the test's hook and the shell's handler see the controller.
  HWND parent = nullptr;
  RECT bounds{};
  // Starts as FALSE, so a TRUE shows that the shell made the view visible.
  BOOL visible = FALSE;
  bool closed = false;
  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* out) override {
    *out = visible;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL to) override {
    visible = to;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* out) override {
    *out = bounds;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT to) override {
    bounds = to;
    return S_OK;
  }
  // Succeeds without a record, so tests cannot tell from the fake whether focus was moved.
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* out) override {
    *out = parent;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Close() override {
    // Only the flag changes. The view, its lists and its handlers remain, so a test can still
    // inspect them after the shell has closed the controller.
    closed = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** out) override {
    *out = view.get();
    (*out)->AddRef();
    return S_OK;
  }
  // Not used by the host.
  HRESULT STDMETHODCALLTYPE get_ZoomFactor(double*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ZoomFactor(double) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(ICoreWebView2ZoomFactorChangedEventHandler*,
                                                  EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken) override { return E_NOTIMPL; }
  // Refused, so bounds change only through put_Bounds.
  HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT, double) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(ICoreWebView2MoveFocusRequestedEventHandler*,
                                                   EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_GotFocus(ICoreWebView2FocusChangedEventHandler*, EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_LostFocus(ICoreWebView2FocusChangedEventHandler*, EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler*,
                                                      EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND) override { return E_NOTIMPL; }
};

// The entry point a test hands to the shell. It creates the controllers and the resource
// responses, and keeps the controllers for the test to find.
class FakeEnvironment final : public Unknown<ICoreWebView2Environment> {
 public:
  FakeEnvironment() : Unknown(IID_ICoreWebView2Environment) {}
  // Each entry is a counted reference, so the controller and its view outlive the shell's release
  // and can be examined afterwards, in the order of creation.
  std::vector<ComPtr<FakeController>> controllers;
  // What a test makes of each new web view before the shell gets it.
  std::function<void(FakeController&)> on_controller;
  // The completion handler runs before this call returns, so the shell must have its state ready
  // beforehand. The handler is called without a null check and is therefore required.
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    auto controller = ComPtr<FakeController>::adopt(new FakeController);
    controller->parent = parent;
    controllers.push_back(controller);
    // The hook comes before the handler: on_navigate and on_post must be in place by the time the
    // shell starts to use the view.
    if (on_controller) on_controller(*controller.get());
    // The pointer is lent for the duration of the call; a handler that wants to keep the
    // controller must add a reference.
    return handler->Invoke(S_OK, controller.get());
  }
  // The content may be null, but the reason and headers must be real strings, because they are
  // assigned to std::wstring.
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                                      ICoreWebView2WebResourceResponse** out) override {
    // No AddRef is needed on the way out: the count starts at one, and that first reference passes
    // to the caller.
    auto* r = new FakeResponse;
    r->body = ComPtr<IStream>(content);
    r->status = status;
    r->reason = reason;
    r->headers = headers;
    *out = r;
    return S_OK;
  }
  // Not used by the host.
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(ICoreWebView2NewBrowserVersionAvailableEventHandler*,
                                                           EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken) override { return E_NOTIMPL; }
};

// Rewinds first, because the position may be anywhere after the stream was filled or read before,
// and leaves the stream at its end.
inline std::string read_all(IStream* stream) {
  std::string out;
  LARGE_INTEGER zero{};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  // A body of 5000 bytes arrives as 4096, then 904, and the next read yields 0 and ends the loop.
  // The byte count has to be tested as well, since reading at the end can still be reported as
  // success. A failing read ends the loop too and returns what was gathered so far.
  char chunk[4096];
  ULONG n = 0;
  while (SUCCEEDED(stream->Read(chunk, sizeof chunk, &n)) && n > 0) out.append(chunk, n);
  return out;
}

// What the shell answered one resource request with.
struct Answer {
  // Tells a request the shell left alone from one it answered; in the first case the other fields
  // keep their defaults.
  bool answered = false;
  int status = 0;
  std::string body;
  std::wstring headers;
  // A case-sensitive search for a piece of text, not for a whole header line: "Length: 1" is also
  // found in "Length: 10".
  bool has_header(const std::wstring& line) const { return headers.find(line) != std::wstring::npos; }
};

// Raises WebResourceRequested as the web view would for `uri`.
inline Answer request(FakeView& view, const std::wstring& uri) {
  auto args = ComPtr<FakeResourceArgs>::adopt(new FakeResourceArgs);
  args->req->url = uri;
  Answer a;
  // A missing subscription and a failing handler look the same to the test: both give an Answer
  // with answered still false.
  if (!view.webResourceRequested || FAILED(view.webResourceRequested->Invoke(&view, args.get()))) return a;
  if (!args->answer) return a;
  // The cast relies on the response coming from FakeEnvironment::CreateWebResourceResponse. Any
  // other implementation of the interface passed to put_Response must not reach this line.
  auto* r = static_cast<FakeResponse*>(args->answer.get());
  a.answered = true;
  a.status = r->status;
  a.headers = r->headers;
  if (r->body) a.body = read_all(r->body.get());
  return a;
}

// Raises WebMessageReceived as the page's postMessage would.
inline void post_from_page(FakeView& view, const std::string& json,
                           const std::wstring& source = L"https://lumora.assets/index.html") {
  auto args = ComPtr<FakeMessageArgs>::adopt(new FakeMessageArgs);
  // The default source is the application's own page; a test passes another one to see how the
  // shell treats messages from elsewhere.
  args->source = source;
  args->json = utf16(json);
  // Without a subscription the message is dropped silently, and the handler's result is not passed
  // on. The effects have to be checked in the shell or in the view's posted list.
  if (view.webMessageReceived) view.webMessageReceived->Invoke(&view, args.get());
}

// Raises NavigationStarting; true when the shell cancelled it.
inline bool navigate(FakeView& view, const std::wstring& uri) {
  auto args = ComPtr<FakeNavigationArgs>::adopt(new FakeNavigationArgs);
  args->target = uri;
  // With no handler the arguments stay as they were, so the result is false, the same as for a
  // navigation the shell allowed.
  if (view.navigationStarting) view.navigationStarting->Invoke(&view, args.get());
  // A BOOL is an integer in which any nonzero value means true, hence the comparison with FALSE.
  return args->cancelled != FALSE;
}

// The bridge token the shell put into the page's start-up script.
inline std::string page_token(const FakeView& view) {
  // An empty result means that no script was added yet or that the first one lacks the marker;
  // later scripts are not searched.
  if (view.scripts.empty()) return {};
  const std::string script = utf8(view.scripts.front());
  const std::string marker = "const token = \"";
  const auto at = script.find(marker);
  if (at == std::string::npos) return {};
  const auto start = at + marker.size();
  // The marker includes the opening quote, so the token begins right after it and ends before the
  // next quote. For a script starting with const token = "abc", at is 0, start is 15 and the
  // closing quote is at 18, which leaves the three characters abc.
  return script.substr(start, script.find('"', start) - start);
}

}  // namespace lumora::fake_webview2
