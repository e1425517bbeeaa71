#pragma once
#include <functional>
#include <string>

// WebKit's own declaration, so that this header needs no WebKit headers.
typedef struct _WebKitWebView WebKitWebView;  // NOLINT(modernize-use-using,bugprone-reserved-identifier)

namespace lumora::shell {

class Shell;

struct AppOptions {
  // Runs once the page has finished loading; probes and benchmarks drive the
  // page from here. The application itself sets nothing.
  std::function<void(Shell&)> on_page_loaded;
};

// Opens the window and runs until it is closed. Returns the process status.
int run_app(const AppOptions& options);

class Shell {
 public:
  virtual ~Shell() = default;
  // Runs an async function body in the page; `done` gets the JSON text of its
  // result, or an error text with ok == false.
  virtual void run_script(const std::string& body, std::function<void(bool ok, std::string result)> done) = 0;
  virtual void quit(int status) = 0;
  // Asks for the web inspector the way its keyboard shortcut and context
  // menu entry do; true when an inspector came up. Only the settings file's
  // developerTools lets it.
  virtual bool open_inspector() = 0;
};

}  // namespace lumora::shell
