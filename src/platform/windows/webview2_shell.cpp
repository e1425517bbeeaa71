// The window on Windows: a Win32 window holding a WebView2 web view, wired to
// the shell core by WebView2Host. The WebView2 Runtime is found through the
// SDK's loader DLL, which is shipped beside the executable and loaded from
// there by full path; without the DLL or the runtime the program says what to
// install and exits before any window exists.
#include <WebView2.h>
#include <shlobj.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bridge/dispatcher.hpp"
#include "platform/print_files.hpp"
#include "platform/services.hpp"
#include "platform/system.hpp"
#include "platform/windows/com.hpp"
#include "platform/windows/shell_ops.hpp"
#include "platform/windows/text.hpp"
#include "platform/windows/webview2_host.hpp"
#include "shell/app.hpp"
#include "shell/window_geometry.hpp"
#include "support/settings.hpp"

namespace lumora::shell {
namespace {

using platform::windows::callback;
using platform::windows::ComPtr;
using platform::windows::narrow;
using platform::windows::take_string;
using platform::windows::widen;

constexpr const wchar_t* kWindowClass = L"lumora-desktop";
constexpr const wchar_t* kTitle = L"lumora-desktop";
constexpr UINT kRunTask = WM_APP + 1;
constexpr int kIconId = 32512;
// The first Evergreen WebView2 Runtime of general availability; every
// interface the shell uses is in it.
constexpr const wchar_t* kMinimumRuntime = L"86.0.616.0";
constexpr const char* kRuntimeDownload = "https://developer.microsoft.com/microsoft-edge/webview2/";

// %LOCALAPPDATA%\lumora-desktop: the web view's data (the page's local
// storage), the window's size and place, and the log.
std::filesystem::path local_data_dir() {
  PWSTR folder = nullptr;
  std::filesystem::path base;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &folder))) base = folder;
  CoTaskMemFree(folder);
  if (base.empty()) base = std::filesystem::temp_directory_path();
  return base / L"lumora-desktop";
}

// A start-up failure is told three ways: a message box for the operator,
// standard error for whoever started the program, and the log for support.
void report_failure(const std::string& text) {
  std::fprintf(stderr, "lumora-desktop: %s\n", text.c_str());
  std::fflush(stderr);
  std::error_code ec;
  const auto dir = local_data_dir();
  std::filesystem::create_directories(dir, ec);
  std::ofstream log(dir / L"lumora-desktop.log", std::ios::app | std::ios::binary);
  const std::time_t now = std::time(nullptr);
  char stamp[32] = "";
  std::tm utc{};
  if (gmtime_s(&utc, &now) == 0) std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  log << stamp << " " << text << "\r\n";
  MessageBoxW(nullptr, widen(text).c_str(), kTitle, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

std::string hresult_hex(HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
  return code;
}

std::filesystem::path own_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  return std::filesystem::path(path).parent_path();
}

// The SDK's loader DLL, from the program's own folder by full path: a bare
// name would also be looked for in the current folder.
struct Loader {
  HMODULE module = nullptr;
  decltype(&CreateCoreWebView2EnvironmentWithOptions) create_environment = nullptr;
  decltype(&GetAvailableCoreWebView2BrowserVersionString) runtime_version = nullptr;
  decltype(&CompareBrowserVersions) compare_versions = nullptr;
};

template <class F>
F function_of(HMODULE module, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The loader, or the text that tells the operator what is missing.
std::optional<std::string> load_runtime(Loader& loader) {
  const auto dll = own_folder() / L"WebView2Loader.dll";
  loader.module = LoadLibraryExW(dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (loader.module) {
    loader.create_environment =
        function_of<decltype(loader.create_environment)>(loader.module, "CreateCoreWebView2EnvironmentWithOptions");
    loader.runtime_version =
        function_of<decltype(loader.runtime_version)>(loader.module, "GetAvailableCoreWebView2BrowserVersionString");
    loader.compare_versions = function_of<decltype(loader.compare_versions)>(loader.module, "CompareBrowserVersions");
  }
  if (!loader.create_environment || !loader.runtime_version || !loader.compare_versions) {
    return "The program's WebView2 loader (" + narrow(dll.wstring()) +
           ") is missing or damaged. Install lumora-desktop again.";
  }
  LPWSTR found = nullptr;
  const HRESULT hr = loader.runtime_version(nullptr, &found);
  const std::wstring version = take_string(found);
  if (FAILED(hr) || version.empty()) {
    return std::string(
               "The Microsoft Edge WebView2 Runtime is not installed. lumora-desktop shows its window "
               "with it. Install the Evergreen WebView2 Runtime from ") +
           kRuntimeDownload + " (Windows 11 includes it), then start lumora-desktop again.";
  }
  int order = 0;
  if (SUCCEEDED(loader.compare_versions(version.c_str(), kMinimumRuntime, &order)) && order < 0) {
    return "The Microsoft Edge WebView2 Runtime on this computer (version " + narrow(version) +
           ") is too old: lumora-desktop needs version " + narrow(kMinimumRuntime) +
           " or later. Update the Evergreen WebView2 Runtime from " + kRuntimeDownload +
           ", then start lumora-desktop again.";
  }
  return std::nullopt;
}

class Window final : public Shell {
 public:
  Window(const AppOptions& options, platform::Services services, Loader loader)
      : options_(options),
        developer_tools_(services.settings.developerTools),
        dispatcher_(std::move(services)),
        loader_(loader),
        data_dir_(local_data_dir()) {}

  int run() {
    if (!create_window()) {
      report_failure("The window could not be created (" + platform::windows::narrow(error_text()) + ").");
      return 1;
    }
    const auto user_data = data_dir_ / L"WebView2";
    const HRESULT hr = loader_.create_environment(nullptr, user_data.c_str(), nullptr,
                                                  callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
                                                      IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                                      [this](HRESULT result, ICoreWebView2Environment* environment) {
                                                        return on_environment(result, environment);
                                                      })
                                                      .get());
    if (FAILED(hr)) fail("The WebView2 Runtime could not be started", hr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    return exit_status_;
  }

  void run_script(const std::string& body, std::function<void(bool, std::string)> done) override {
    if (!view_) {
      done(false, "no page");
      return;
    }
    // ExecuteScript does not wait for a promise: the body runs and its
    // synchronous result (JSON) is reported.
    auto fn = std::make_shared<std::function<void(bool, std::string)>>(std::move(done));
    view_->ExecuteScript(widen("(() => {" + body + "})()").c_str(),
                         callback<ICoreWebView2ExecuteScriptCompletedHandler>(
                             IID_ICoreWebView2ExecuteScriptCompletedHandler,
                             [fn](HRESULT hr, LPCWSTR json) {
                               (*fn)(SUCCEEDED(hr), SUCCEEDED(hr) && json ? narrow(json) : hresult_hex(hr));
                               return S_OK;
                             })
                             .get());
  }

  void quit(int status) override {
    exit_status_ = status;
    if (hwnd_) PostMessageW(hwnd_, WM_CLOSE, 0, 0);
  }

  bool open_inspector() override {
    if (!developer_tools_ || !view_) return false;
    return SUCCEEDED(view_->OpenDevToolsWindow());
  }

 private:
  static std::wstring error_text() { return std::to_wstring(GetLastError()); }

  // A failure once the window exists: told as at start-up, and the window
  // (never shown without its page) goes.
  void fail(const char* what, HRESULT hr) {
    report_failure(std::string(what) + " (error " + hresult_hex(hr) + "). Install or repair the Evergreen WebView2 " +
                   "Runtime from " + kRuntimeDownload + ", then start lumora-desktop again.");
    exit_status_ = 1;
    if (hwnd_) DestroyWindow(hwnd_);
  }

  bool create_window() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &Window::procedure;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = kWindowClass;
    wc.hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconId), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
    wc.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconId), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    if (!RegisterClassExW(&wc)) return false;

    // Sizes and places are in the screen's pixels; the first-run default is
    // 800 × 600 at 96 dots per inch, grown with the primary screen's scale.
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const auto saved = load_window_geometry(geometry_file());
    std::optional<WindowGeometry> wanted = saved;
    if (!wanted) {
      const HDC screen = GetDC(nullptr);
      const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
      if (screen) ReleaseDC(nullptr, screen);
      WindowGeometry first;
      first.width = MulDiv(first.width, dpi, 96);
      first.height = MulDiv(first.height, dpi, 96);
      wanted = first;
    }
    geometry_ = geometry_for_screen(wanted, work.right - work.left, work.bottom - work.top);
    hwnd_ = CreateWindowExW(0, kWindowClass, kTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, geometry_.width,
                            geometry_.height, nullptr, nullptr, instance, this);
    if (!hwnd_) return false;
    if (geometry_.x && geometry_.y) {
      // The workspace coordinates GetWindowPlacement gave when it was saved.
      WINDOWPLACEMENT place{};
      place.length = sizeof place;
      GetWindowPlacement(hwnd_, &place);
      place.rcNormalPosition =
          RECT{*geometry_.x, *geometry_.y, *geometry_.x + geometry_.width, *geometry_.y + geometry_.height};
      place.showCmd = SW_HIDE;
      SetWindowPlacement(hwnd_, &place);
    }
    return true;
  }

  std::filesystem::path geometry_file() const { return data_dir_ / L"window.json"; }

  void remember_geometry() {
    WINDOWPLACEMENT place{};
    place.length = sizeof place;
    if (!GetWindowPlacement(hwnd_, &place)) return;
    const RECT& r = place.rcNormalPosition;
    WindowGeometry g;
    g.width = r.right - r.left;
    g.height = r.bottom - r.top;
    g.x = r.left;
    g.y = r.top;
    g.maximized = place.showCmd == SW_SHOWMAXIMIZED || IsZoomed(hwnd_);
    save_window_geometry(geometry_file(), g);
  }

  HRESULT on_environment(HRESULT result, ICoreWebView2Environment* environment) {
    if (FAILED(result) || !environment) {
      fail("The WebView2 Runtime could not be started", FAILED(result) ? result : E_FAIL);
      return S_OK;
    }
    environment_ = ComPtr<ICoreWebView2Environment>(environment);
    const HRESULT hr = environment->CreateCoreWebView2Controller(
        hwnd_, callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
                   IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                   [this](HRESULT r, ICoreWebView2Controller* controller) { return on_controller(r, controller); })
                   .get());
    if (FAILED(hr)) fail("The web view could not be created", hr);
    return S_OK;
  }

  HRESULT on_controller(HRESULT result, ICoreWebView2Controller* controller) {
    if (FAILED(result) || !controller) {
      fail("The web view could not be created", FAILED(result) ? result : E_FAIL);
      return S_OK;
    }
    controller_ = ComPtr<ICoreWebView2Controller>(controller);
    HRESULT hr = controller->get_CoreWebView2(view_.put());
    if (FAILED(hr)) {
      fail("The web view could not be created", hr);
      return S_OK;
    }
    WebView2Hooks hooks;
    hooks.dispatch = [this](const std::string& name, Json args, bridge::ReplyFn reply) {
      if (is_shell_operation(name)) {
        // Dialogs run their own message loop: not inside the web view's
        // event handler, but from the window's queue.
        post_task([this, name, args = std::move(args), reply = std::move(reply)] {
          run_shell_operation(hwnd_, name, args, reply);
        });
        return true;
      }
      return dispatcher_.dispatch(name, std::move(args), std::move(reply));
    };
    hooks.open_outside = [](const std::string& url) { open_external(url); };
    hooks.post_to_window = [this](std::function<void()> task) { post_task(std::move(task)); };
    host_ = std::make_unique<WebView2Host>(environment_.get(), view_.get(), developer_tools_, std::move(hooks));
    hr = host_->start();
    if (FAILED(hr)) {
      fail("The page could not be loaded", hr);
      return S_OK;
    }
    if (options_.on_page_loaded) {
      EventRegistrationToken token{};
      view_->add_NavigationCompleted(callback<ICoreWebView2NavigationCompletedEventHandler>(
                                         IID_ICoreWebView2NavigationCompletedEventHandler,
                                         [this](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*) {
                                           if (!loaded_once_) {
                                             loaded_once_ = true;
                                             options_.on_page_loaded(*this);
                                           }
                                           return S_OK;
                                         })
                                         .get(),
                                     &token);
    }
    fit_view();
    // Shown only now, with the web view in it.
    ShowWindow(hwnd_, geometry_.maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    controller_->put_IsVisible(TRUE);
    controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
    return S_OK;
  }

  // Replies finish on worker threads; the web view takes them on this one.
  void post_task(std::function<void()> task) {
    auto* owned = new std::function<void()>(std::move(task));
    const HWND window = hwnd_;
    if (!window || !PostMessageW(window, kRunTask, 0, reinterpret_cast<LPARAM>(owned))) delete owned;
  }

  void fit_view() {
    if (!controller_) return;
    RECT client{};
    GetClientRect(hwnd_, &client);
    controller_->put_Bounds(client);
  }

  LRESULT handle(UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
      case kRunTask: {
        std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lparam));
        (*task)();
        return 0;
      }
      case WM_SIZE: fit_view(); return 0;
      case WM_MOVE:
        if (controller_) controller_->NotifyParentWindowPositionChanged();
        return 0;
      case WM_SETFOCUS:
        if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
        return 0;
      case WM_GETMINMAXINFO: {
        // A smaller window would cut off the page's main actions.
        const UINT dpi = GetDpiForWindow(hwnd_);
        auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
        info->ptMinTrackSize.x = MulDiv(kMinWindowWidth, static_cast<int>(dpi ? dpi : 96), 96);
        info->ptMinTrackSize.y = MulDiv(kMinWindowHeight, static_cast<int>(dpi ? dpi : 96), 96);
        return 0;
      }
      case WM_DPICHANGED: {
        // Moved to a screen of another scale: take the size Windows suggests.
        const auto* r = reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(hwnd_, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
      }
      case WM_CLOSE:
        if (IsWindowVisible(hwnd_)) remember_geometry();
        DestroyWindow(hwnd_);
        return 0;
      case WM_DESTROY:
        host_.reset();
        if (controller_) controller_->Close();
        controller_ = nullptr;
        view_ = nullptr;
        PostQuitMessage(exit_status_);
        return 0;
      default: return DefWindowProcW(hwnd_, msg, wparam, lparam);
    }
  }

  static LRESULT CALLBACK procedure(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_NCCREATE) {
      auto* self = static_cast<Window*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
      self->hwnd_ = hwnd;
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, msg, wparam, lparam);
    if (msg == WM_NCDESTROY) {
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      self->hwnd_ = nullptr;
      return DefWindowProcW(hwnd, msg, wparam, lparam);
    }
    return self->handle(msg, wparam, lparam);
  }

  const AppOptions& options_;
  bool developer_tools_;
  bridge::Dispatcher dispatcher_;
  Loader loader_;
  std::filesystem::path data_dir_;
  // Read by worker threads posting their replies; null once the window is gone.
  std::atomic<HWND> hwnd_ = nullptr;
  WindowGeometry geometry_;
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> view_;
  std::unique_ptr<WebView2Host> host_;
  bool loaded_once_ = false;
  int exit_status_ = 0;
};

}  // namespace

int run_app(const AppOptions& options) {
  // Before anything is shown: without the runtime there is no window to show.
  Loader loader;
  if (auto missing = load_runtime(loader)) {
    report_failure(*missing);
    return 1;
  }
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
    report_failure("COM could not be initialised on the window's thread.");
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
    Window window(options, platform::default_services(loaded.settings), loader);
    status = window.run();
  }
  platform::remove_own_print_files();
  CoUninitialize();
  return status;
}

}  // namespace lumora::shell
