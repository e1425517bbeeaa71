// A stand-in for the WebView2 loader DLL, so that the real lumora-desktop.exe
// runs its window under Wine, which has no WebView2 Runtime. It reports the
// runtime version LUMORA_STUB_WEBVIEW2 names ("none": no runtime) and hands
// out fake web views (fake_webview2.hpp) that play one short session when
// the shell navigates: the entry document is requested, a call with the
// run's token and one with a forged token are posted, a navigation elsewhere
// is tried, and once both replies have arrived the window is asked to close.
// Each step is written as a line to the file LUMORA_STUB_WEBVIEW2_LOG names,
// and the page's start-up script to LUMORA_STUB_WEBVIEW2_SCRIPT.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fake_webview2.hpp"

namespace {

using namespace lumora::fake_webview2;  // NOLINT(google-build-using-namespace)

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

void log_line(const std::string& line) {
  const std::string path = env("LUMORA_STUB_WEBVIEW2_LOG");
  if (path.empty()) return;
  if (FILE* f = std::fopen(path.c_str(), "ab")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

std::vector<int> parts(const wchar_t* version) {
  std::vector<int> out;
  for (const wchar_t* p = version; *p;) {
    out.push_back(static_cast<int>(std::wcstol(p, const_cast<wchar_t**>(&p), 10)));
    if (*p == L'.')
      ++p;
    else if (*p)
      break;
  }
  return out;
}

void play_session(FakeController& controller) {
  const HWND window = controller.parent;
  controller.view->on_navigate = [](FakeView& view) {
    log_line("navigate " + utf8(view.navigated.back()));
    // The page's start-up script, for a check of its own in a JavaScript engine.
    if (const std::string path = env("LUMORA_STUB_WEBVIEW2_SCRIPT"); !path.empty() && !view.scripts.empty()) {
      if (FILE* f = std::fopen(path.c_str(), "wb")) {
        const std::string script = utf8(view.scripts.front());
        std::fwrite(script.data(), 1, script.size(), f);
        std::fclose(f);
      }
    }
    const Answer page = request(view, view.navigated.back());
    log_line("page " + std::to_string(page.status) + " csp " +
             (page.has_header(L"Content-Security-Policy: default-src 'none'") ? "yes" : "no"));
    log_line(std::string("navigation elsewhere ") +
             (navigate(view, L"https://example.com/") ? "cancelled" : "allowed"));
    const std::string token = page_token(view);
    post_from_page(view, R"({"token":")" + token + R"(","id":1,"command":"stub_ping","args":{}})");
    post_from_page(view, R"({"token":"forged","id":2,"command":"stub_ping","args":{}})");
  };
  controller.view->on_post = [window](const std::string& json) {
    log_line("reply " + json);
    static int replies = 0;
    if (++replies == 2) PostMessageW(window, WM_CLOSE, 0, 0);
  };
}

}  // namespace

extern "C" {

HRESULT STDAPICALLTYPE GetAvailableCoreWebView2BrowserVersionString(PCWSTR, LPWSTR* version) {
  const std::string wanted = env("LUMORA_STUB_WEBVIEW2");
  *version = nullptr;
  if (wanted == "none") return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  *version = co_string(utf16(wanted.empty() ? "120.0.2210.91" : wanted));
  return S_OK;
}

HRESULT STDAPICALLTYPE CompareBrowserVersions(PCWSTR a, PCWSTR b, int* result) {
  const auto x = parts(a);
  const auto y = parts(b);
  *result = x < y ? -1 : (y < x ? 1 : 0);
  return S_OK;
}

HRESULT STDAPICALLTYPE
CreateCoreWebView2EnvironmentWithOptions(PCWSTR, PCWSTR user_data, ICoreWebView2EnvironmentOptions*,
                                         ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  log_line("user data " + utf8(user_data ? user_data : L""));
  auto environment = ComPtr<FakeEnvironment>::adopt(new FakeEnvironment);
  environment->on_controller = play_session;
  return handler->Invoke(S_OK, environment.get());
}

}  // extern "C"
