#pragma once
// The WebView2 web view wired to the shell core, without the window: the
// page from the embedded assets under an https origin of our own, the
// bridge over postMessage, the navigation policy, and the settings that
// keep the operator inside the page. webview2_shell.cpp makes the window and
// the real web view; the tests hand it fake WebView2 objects of their own.
#include <WebView2.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "bridge/dispatcher.hpp"
#include "platform/windows/com.hpp"
#include "support/json.hpp"

namespace lumora::shell {

struct WebView2Hooks {
  // Runs a page command or shell operation; false when there is no such name
  // (the page is then told "Command … not found"). `reply` may be called on
  // any thread.
  std::function<bool(const std::string& name, Json args, bridge::ReplyFn reply)> dispatch;
  // Hands a web, mail or phone address to the system.
  std::function<void(const std::string& url)> open_outside;
  // Runs `task` later on the window's thread (the web view is single-threaded).
  std::function<void(std::function<void()> task)> post_to_window;
};

class WebView2Host {
 public:
  // The page's origin: https, so that it is a secure context without a
  // scheme of its own; the name cannot resolve, and every request for it is
  // answered here before any network is asked.
  static constexpr const char* kOrigin = "https://lumora.assets";

  WebView2Host(ICoreWebView2Environment* environment, ICoreWebView2* view, bool developer_tools, WebView2Hooks hooks);
  ~WebView2Host();
  WebView2Host(const WebView2Host&) = delete;
  WebView2Host& operator=(const WebView2Host&) = delete;

  // Settings, the bridge script, the asset filter and the event handlers;
  // then the entry document. The first failing call's status, else S_OK.
  HRESULT start();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace lumora::shell
