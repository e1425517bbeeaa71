// The WebView2 shell's logic against fake WebView2 objects of our own: the
// SDK's COM interfaces implemented here, so that no WebView2 Runtime is
// needed. Every event the host subscribes to is raised by hand and what the
// host answers (responses, messages, cancellations, settings) is read back.
#include "platform/windows/webview2_host.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <shlwapi.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/windows/text.hpp"
#include "shell/assets.hpp"
#include "shell/bridge_transport.hpp"
#include "support/json.hpp"

namespace lumora::shell {

// A small asset table standing in for the page build.
namespace {
std::string pack(const std::string& text) {
  std::string out(BrotliEncoderMaxCompressedSize(text.size()) + 16, '\0');
  std::size_t size = out.size();
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                        reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                        reinterpret_cast<std::uint8_t*>(out.data()));
  out.resize(size);
  return out;
}
const std::string kIndexText = "<!doctype html><title>counter</title>";
const std::string kFontText = std::string("font\0bytes", 10);
const std::string kIndexPacked = pack(kIndexText);
const std::string kFontPacked = pack(kFontText);
}  // namespace

const Asset kAssets[] = {
    {"/index.html", "text/html; charset=utf-8", reinterpret_cast<const unsigned char*>(kIndexPacked.data()),
     kIndexPacked.size(), kIndexText.size()},
    {"/fonts/Roboto-Bold.ttf", "font/ttf", reinterpret_cast<const unsigned char*>(kFontPacked.data()),
     kFontPacked.size(), kFontText.size()},
};
const std::size_t kAssetCount = sizeof kAssets / sizeof kAssets[0];

namespace {

using platform::windows::ComPtr;
using platform::windows::narrow;
using platform::windows::widen;

LPWSTR co_string(const std::wstring& s) {
  auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((s.size() + 1) * sizeof(wchar_t)));
  std::copy(s.c_str(), s.c_str() + s.size() + 1, out);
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
  Unknown(const Unknown&) = delete;
  Unknown& operator=(const Unknown&) = delete;
  virtual ~Unknown() = default;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid_)) {
      *out = static_cast<I*>(this);
      this->AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

 private:
  const IID& iid_;
  ULONG refs_ = 1;
};
#pragma GCC diagnostic pop

class FakeSettings final : public Unknown<ICoreWebView2Settings> {
 public:
  FakeSettings() : Unknown(IID_ICoreWebView2Settings) {}
  // WebView2's own defaults: everything on.
  BOOL dev_tools = TRUE, context_menus = TRUE, status_bar = TRUE, web_messages = TRUE, scripts = TRUE;
  static HRESULT get(BOOL value, BOOL* out) {
    *out = value;
    return S_OK;
  }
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
  HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsBuiltInErrorPageEnabled(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL) override { return E_NOTIMPL; }
};

class FakeResponse final : public Unknown<ICoreWebView2WebResourceResponse> {
 public:
  FakeResponse() : Unknown(IID_ICoreWebView2WebResourceResponse) {}
  ComPtr<IStream> body;
  int status = 0;
  std::wstring reason, headers;
  HRESULT STDMETHODCALLTYPE get_Content(IStream** out) override {
    *out = body.get();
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

class FakeEnvironment final : public Unknown<ICoreWebView2Environment> {
 public:
  FakeEnvironment() : Unknown(IID_ICoreWebView2Environment) {}
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                                      ICoreWebView2WebResourceResponse** out) override {
    auto* r = new FakeResponse;
    r->body = ComPtr<IStream>(content);
    r->status = status;
    r->reason = reason;
    r->headers = headers;
    *out = r;
    return S_OK;
  }
  // Not used by the host.
  HRESULT STDMETHODCALLTYPE
  CreateCoreWebView2Controller(HWND, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(ICoreWebView2NewBrowserVersionAvailableEventHandler*,
                                                           EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken) override { return E_NOTIMPL; }
};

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

class FakeResourceArgs final : public Unknown<ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  FakeResourceArgs() : Unknown(IID_ICoreWebView2WebResourceRequestedEventArgs) {}
  ComPtr<FakeRequest> req = ComPtr<FakeRequest>::adopt(new FakeRequest);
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
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
    answer = ComPtr<ICoreWebView2WebResourceResponse>(response);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* out) override {
    *out = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH;
    return S_OK;
  }
  // Not used by the host.
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override { return E_NOTIMPL; }
};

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

class FakeNavigationArgs final : public Unknown<ICoreWebView2NavigationStartingEventArgs> {
 public:
  FakeNavigationArgs() : Unknown(IID_ICoreWebView2NavigationStartingEventArgs) {}
  std::wstring target;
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

class FakeNewWindowArgs final : public Unknown<ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  FakeNewWindowArgs() : Unknown(IID_ICoreWebView2NewWindowRequestedEventArgs) {}
  std::wstring target;
  BOOL was_handled = FALSE;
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

class FakeView final : public Unknown<ICoreWebView2> {
 public:
  FakeView() : Unknown(IID_ICoreWebView2) {}
  ComPtr<FakeSettings> fake_settings = ComPtr<FakeSettings>::adopt(new FakeSettings);
  std::vector<std::wstring> scripts, navigated;
  std::vector<std::pair<std::wstring, COREWEBVIEW2_WEB_RESOURCE_CONTEXT>> filters;
  std::vector<std::string> posted;  // the messages to the page, as JSON text
  ComPtr<ICoreWebView2WebResourceRequestedEventHandler> webResourceRequested;
  ComPtr<ICoreWebView2WebMessageReceivedEventHandler> webMessageReceived;
  ComPtr<ICoreWebView2NavigationStartingEventHandler> navigationStarting;
  ComPtr<ICoreWebView2NewWindowRequestedEventHandler> newWindowRequested;
  std::int64_t next_token = 0;
  int removed = 0;
  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** out) override {
    *out = fake_settings.get();
    (*out)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    navigated.emplace_back(uri);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                   EventRegistrationToken* token) override {
    navigationStarting = ComPtr<ICoreWebView2NavigationStartingEventHandler>(handler);
    *token = EventRegistrationToken{++next_token};
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken) override {
    navigationStarting = nullptr;
    ++removed;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
    scripts.emplace_back(script);
    return handler ? handler->Invoke(S_OK, L"1") : S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
    posted.push_back(narrow(json));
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

std::string read_all(IStream* stream) {
  std::string out;
  LARGE_INTEGER zero{};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  char chunk[4096];
  ULONG n = 0;
  while (SUCCEEDED(stream->Read(chunk, sizeof chunk, &n)) && n > 0) out.append(chunk, n);
  return out;
}

// What the host answered one resource request with.
struct Answer {
  bool answered = false;
  int status = 0;
  std::string body;
  std::wstring headers;
  bool has_header(const std::wstring& line) const { return headers.find(line) != std::wstring::npos; }
};

// The host on a fake web view, with stand-ins for the dispatcher, the
// system's opener and the window's message queue.
struct Rig {
  ComPtr<FakeEnvironment> environment = ComPtr<FakeEnvironment>::adopt(new FakeEnvironment);
  ComPtr<FakeView> view = ComPtr<FakeView>::adopt(new FakeView);
  std::vector<std::string> opened;
  std::vector<std::pair<std::string, Json>> dispatched;
  std::vector<std::function<void()>> window_queue;
  std::vector<std::thread> workers;
  std::unique_ptr<WebView2Host> host;

  explicit Rig(bool developer_tools = false) {
    WebView2Hooks hooks;
    hooks.dispatch = [this](const std::string& name, Json args, bridge::ReplyFn reply) {
      dispatched.emplace_back(name, args);
      if (name == "echo") {
        reply(bridge::Reply{true, Json{{"args", args}}});
      } else if (name == "text") {  // a text reply of the asked length
        reply(bridge::Reply{true, Json(std::string(args.value("size", 0), 'x'))});
      } else if (name == "fails") {
        reply(bridge::Reply{false, Json("The printer is out of paper")});
      } else if (name == "on_worker") {  // replies from another thread, as a task command does
        workers.emplace_back([reply] { reply(bridge::Reply{true, Json("done")}); });
      } else {
        return false;
      }
      return true;
    };
    hooks.open_outside = [this](const std::string& url) { opened.push_back(url); };
    hooks.post_to_window = [this](std::function<void()> task) {
      static std::mutex m;
      std::lock_guard<std::mutex> lock(m);
      window_queue.push_back(std::move(task));
    };
    host = std::make_unique<WebView2Host>(environment.get(), view.get(), developer_tools, std::move(hooks));
    EXPECT_EQ(host->start(), S_OK);
  }
  ~Rig() {
    for (auto& w : workers) w.join();
  }
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  // Runs what was posted to the window's thread, as its message loop would.
  void run_window_queue() {
    for (auto& w : workers) w.join();
    workers.clear();
    auto tasks = std::move(window_queue);
    window_queue.clear();
    for (auto& t : tasks) t();
  }

  Answer request(const std::wstring& uri) {
    auto args = ComPtr<FakeResourceArgs>::adopt(new FakeResourceArgs);
    args->req->url = uri;
    EXPECT_EQ(view->webResourceRequested->Invoke(view.get(), args.get()), S_OK);
    Answer a;
    if (!args->answer) return a;
    auto* r = static_cast<FakeResponse*>(args->answer.get());
    a.answered = true;
    a.status = r->status;
    a.headers = r->headers;
    if (r->body) a.body = read_all(r->body.get());
    return a;
  }

  // Sends one message as the page would, and returns the host's answers.
  std::vector<Json> message(const Json& m, const std::wstring& source = L"https://lumora.assets/index.html") {
    auto args = ComPtr<FakeMessageArgs>::adopt(new FakeMessageArgs);
    args->source = source;
    args->json = widen(m.dump());
    const std::size_t before = view->posted.size();
    EXPECT_EQ(view->webMessageReceived->Invoke(view.get(), args.get()), S_OK);
    run_window_queue();
    std::vector<Json> out;
    for (std::size_t i = before; i < view->posted.size(); ++i) out.push_back(Json::parse(view->posted[i]));
    return out;
  }

  // The token the host put into the page's start-up script.
  std::string token() const {
    const std::string script = narrow(view->scripts.at(0));
    const std::string marker = "const token = \"";
    const auto at = script.find(marker) + marker.size();
    return script.substr(at, script.find('"', at) - at);
  }

  BOOL navigate(const std::wstring& uri) {
    auto args = ComPtr<FakeNavigationArgs>::adopt(new FakeNavigationArgs);
    args->target = uri;
    view->navigationStarting->Invoke(view.get(), args.get());
    return args->cancelled;
  }
};

TEST(WebView2Host, StartsOnTheAssetOriginWithTheBridgeScript) {
  Rig rig;
  ASSERT_EQ(rig.view->filters.size(), 1u);
  EXPECT_EQ(rig.view->filters[0].first, L"https://lumora.assets/*");
  EXPECT_EQ(rig.view->filters[0].second, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  ASSERT_EQ(rig.view->navigated.size(), 1u);
  EXPECT_EQ(rig.view->navigated[0], L"https://lumora.assets/index.html");
  ASSERT_EQ(rig.view->scripts.size(), 1u);
  const std::string script = narrow(rig.view->scripts[0]);
  EXPECT_EQ(rig.token().size(), 32u);
  EXPECT_NE(script.find("chrome.webview"), std::string::npos);
  EXPECT_NE(script.find("__lumora_invoke"), std::string::npos);
  EXPECT_NE(Rig().token(), rig.token()) << "each run has its own token";
}

TEST(WebView2Host, DeveloperToolsAndTheContextMenuOnlyWhenTheSettingsAsk) {
  {
    Rig rig;  // the settings file's default
    EXPECT_FALSE(rig.view->fake_settings->dev_tools);
    EXPECT_FALSE(rig.view->fake_settings->context_menus);
    EXPECT_FALSE(rig.view->fake_settings->status_bar);
    EXPECT_TRUE(rig.view->fake_settings->web_messages);
  }
  Rig rig(/*developer_tools=*/true);
  EXPECT_TRUE(rig.view->fake_settings->dev_tools);
  EXPECT_TRUE(rig.view->fake_settings->context_menus);
}

TEST(WebView2Host, AssetsAreServedWithTheirTypeAndTheContentSecurityPolicy) {
  Rig rig;
  const std::wstring csp = L"Content-Security-Policy: " + widen(kContentSecurityPolicy);
  const struct {
    const wchar_t* uri;
    const std::string& body;
    const wchar_t* type;
  } cases[] = {
      {L"https://lumora.assets/index.html", kIndexText, L"Content-Type: text/html; charset=utf-8"},
      {L"https://lumora.assets/", kIndexText, L"Content-Type: text/html; charset=utf-8"},
      {L"https://lumora.assets/index.html?v=2#top", kIndexText, L"Content-Type: text/html; charset=utf-8"},
      {L"https://lumora.assets/fonts/Roboto-Bold.ttf", kFontText, L"Content-Type: font/ttf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(narrow(c.uri));
    const Answer a = rig.request(c.uri);
    ASSERT_TRUE(a.answered);
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, c.body);
    EXPECT_TRUE(a.has_header(c.type));
    EXPECT_TRUE(a.has_header(csp));
    EXPECT_TRUE(a.has_header(L"Cache-Control: no-store"));
  }
}

TEST(WebView2Host, TheBridgesOwnPathsAreNotFoundAndOtherOriginsAreNotAnswered) {
  Rig rig;
  for (const wchar_t* uri : {L"https://lumora.assets/__lumora/reply/1-0123456789abcdef0123456789abcdef",
                             L"https://lumora.assets/__lumora/invoke/echo", L"https://lumora.assets/__lumora/"}) {
    SCOPED_TRACE(narrow(uri));
    const Answer a = rig.request(uri);
    ASSERT_TRUE(a.answered);
    EXPECT_EQ(a.status, 404);
    EXPECT_EQ(a.body, "Not found");
  }
  // Left to the web view's own handling (which the filter never routes here).
  EXPECT_FALSE(rig.request(L"https://lumora.assets.example.com/index.html").answered);
  EXPECT_FALSE(rig.request(L"https://example.com/index.html").answered);
}

TEST(WebView2Host, OnlyMessagesWithThisRunsTokenFromThePageRunCommands) {
  Rig rig;
  const Json args{{"folder", "C:\\Photos"}};
  auto replies = rig.message({{"token", rig.token()}, {"id", 1}, {"command", "echo"}, {"args", args}});
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0], (Json{{"id", 1}, {"ok", true}, {"value", {{"args", args}}}}));
  ASSERT_EQ(rig.dispatched.size(), 1u);

  std::string forged = rig.token();
  forged[0] = forged[0] == 'a' ? 'b' : 'a';
  const Json refused[] = {
      {{"token", forged}, {"id", 2}, {"command", "echo"}},
      {{"token", rig.token() + "0"}, {"id", 3}, {"command", "echo"}},
      {{"id", 4}, {"command", "echo"}},
      {{"token", 7}, {"id", 5}, {"command", "echo"}},
  };
  for (const Json& m : refused) {
    SCOPED_TRACE(m.dump());
    replies = rig.message(m);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0], (Json{{"id", m["id"]}, {"ok", false}, {"error", "Not allowed"}}));
  }
  // Another document (the view never loads one, but if it did) and messages
  // that are no call are not answered at all.
  EXPECT_TRUE(rig.message({{"token", rig.token()}, {"id", 6}, {"command", "echo"}}, L"https://example.com/").empty());
  EXPECT_TRUE(rig.message({{"token", rig.token()}, {"command", "echo"}}).empty());
  EXPECT_TRUE(rig.message(Json::array({1, 2})).empty());
  EXPECT_EQ(rig.dispatched.size(), 1u) << "nothing but the first call ran";
}

TEST(WebView2Host, RepliesReachThePageOnTheWindowsThread) {
  Rig rig;
  const std::string token = rig.token();
  auto replies = rig.message({{"token", token}, {"id", 1}, {"command", "fails"}});
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0], (Json{{"id", 1}, {"ok", false}, {"error", "The printer is out of paper"}}));

  replies = rig.message({{"token", token}, {"id", 2}, {"command", "no_such_command"}});
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0]["error"], bridge::not_found_text("no_such_command"));

  // A reply finished on a worker thread waits for the window's queue.
  auto args = ComPtr<FakeMessageArgs>::adopt(new FakeMessageArgs);
  args->source = L"https://lumora.assets/index.html";
  args->json = widen(Json{{"token", token}, {"id", 3}, {"command", "on_worker"}}.dump());
  const std::size_t before = rig.view->posted.size();
  rig.view->webMessageReceived->Invoke(rig.view.get(), args.get());
  for (auto& w : rig.workers) w.join();
  rig.workers.clear();
  EXPECT_EQ(rig.view->posted.size(), before) << "posted from the worker thread";
  rig.run_window_queue();
  ASSERT_EQ(rig.view->posted.size(), before + 1);
  EXPECT_EQ(Json::parse(rig.view->posted.back()), (Json{{"id", 3}, {"ok", true}, {"value", "done"}}));
}

TEST(WebView2Host, ALargeTextReplyIsFetchedOnceFromTheAssetOrigin) {
  Rig rig;
  const std::size_t limit = BridgeTransport::kPushThreshold;
  auto replies = rig.message({{"token", rig.token()}, {"id", 1}, {"command", "text"}, {"args", {{"size", limit}}}});
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0]["value"], std::string(limit, 'x')) << "at the limit the reply is carried in the message";

  replies = rig.message({{"token", rig.token()}, {"id", 2}, {"command", "text"}, {"args", {{"size", limit + 1}}}});
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_FALSE(replies[0].contains("value"));
  ASSERT_TRUE(replies[0].contains("fetch"));
  const std::string path = replies[0]["fetch"];
  EXPECT_EQ(path.rfind("/__lumora/reply/", 0), 0u);

  const Answer first = rig.request(L"https://lumora.assets" + widen(path));
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(first.body, std::string(limit + 1, 'x'));
  EXPECT_TRUE(first.has_header(L"Cache-Control: no-store"));
  EXPECT_EQ(rig.request(L"https://lumora.assets" + widen(path)).status, 404) << "a parked reply is served once";
}

TEST(WebView2Host, NavigationStaysOnThePageAndNoSecondWindowOpens) {
  Rig rig;
  EXPECT_FALSE(rig.navigate(L"https://lumora.assets/index.html"));
  EXPECT_FALSE(rig.navigate(L"https://lumora.assets/orders?tab=2"));
  for (const wchar_t* uri : {L"https://example.com/", L"http://lumora.assets/index.html",
                             L"https://lumora.assets.example.com/", L"file:///C:/Windows/win.ini", L"about:blank"}) {
    SCOPED_TRACE(narrow(uri));
    EXPECT_TRUE(rig.navigate(uri));
  }
  EXPECT_TRUE(rig.opened.empty()) << "a link followed in the window is refused, not opened";

  const struct {
    const wchar_t* uri;
    bool opened;
  } windows[] = {
      {L"https://example.com/help", true},          {L"mailto:orders@example.com", true},
      {L"https://lumora.assets/index.html", false}, {L"javascript:alert(1)", false},
      {L"file:///C:/Windows/win.ini", false},
  };
  for (const auto& w : windows) {
    SCOPED_TRACE(narrow(w.uri));
    rig.opened.clear();
    auto args = ComPtr<FakeNewWindowArgs>::adopt(new FakeNewWindowArgs);
    args->target = w.uri;
    rig.view->newWindowRequested->Invoke(rig.view.get(), args.get());
    EXPECT_TRUE(args->was_handled);
    EXPECT_FALSE(args->new_window);
    EXPECT_EQ(rig.opened, w.opened ? std::vector<std::string>{narrow(w.uri)} : std::vector<std::string>{});
  }
}

TEST(WebView2Host, GoneHostUnsubscribesAndLateRepliesAreDropped) {
  Rig rig;
  auto args = ComPtr<FakeMessageArgs>::adopt(new FakeMessageArgs);
  args->source = L"https://lumora.assets/index.html";
  args->json = widen(Json{{"token", rig.token()}, {"id", 1}, {"command", "on_worker"}}.dump());
  rig.view->webMessageReceived->Invoke(rig.view.get(), args.get());
  rig.host.reset();
  EXPECT_EQ(rig.view->removed, 4);
  EXPECT_FALSE(rig.view->webMessageReceived);
  rig.run_window_queue();
  EXPECT_TRUE(rig.view->posted.empty());
}

}  // namespace
}  // namespace lumora::shell
