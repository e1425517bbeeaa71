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

#include "fake_webview2.hpp"
#include "platform/windows/text.hpp"
#include "shell/assets.hpp"
#include "shell/bridge_transport.hpp"
#include "support/json.hpp"

namespace lumora::shell {

// A small asset table standing in for the page build.
namespace {
// Brotli-compresses a text the way the asset table stores it. `size` goes in as the buffer's
// capacity and comes back as the number of bytes written, which the final resize then trims to.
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
// The explicit length of 10 (4 + 1 + 5) keeps the NUL and what follows it; built from the literal
// alone the string would end at "font". A body cut at a NUL on its way through the host would then
// show up in the asset test.
const std::string kFontText = std::string("font\0bytes", 10);
// The asset table keeps raw pointers into these two strings, so they must be defined before it, in
// this same file, and never change afterwards.
const std::string kIndexPacked = pack(kIndexText);
const std::string kFontPacked = pack(kFontText);
}  // namespace

// An entry carries both sizes, first the packed one and then that of the original text. Swapping
// them would misstate how many bytes may be read and how many come out.
const Asset kAssets[] = {
    {"/index.html", "text/html; charset=utf-8", reinterpret_cast<const unsigned char*>(kIndexPacked.data()),
     kIndexPacked.size(), kIndexText.size()},
    {"/fonts/Roboto-Bold.ttf", "font/ttf", reinterpret_cast<const unsigned char*>(kFontPacked.data()),
     kFontPacked.size(), kFontText.size()},
};
const std::size_t kAssetCount = sizeof kAssets / sizeof kAssets[0];

namespace {

using namespace fake_webview2;  // NOLINT(google-build-using-namespace)
using platform::windows::narrow;
using platform::windows::widen;

// The host on a fake web view, with stand-ins for the dispatcher, the
// system's opener and the window's message queue.
struct Rig {
  ComPtr<FakeEnvironment> environment = ComPtr<FakeEnvironment>::adopt(new FakeEnvironment);
  ComPtr<FakeView> view = ComPtr<FakeView>::adopt(new FakeView);
  std::vector<std::string> opened;
  std::vector<std::pair<std::string, Json>> dispatched;
  std::vector<std::function<void()>> window_queue;
  std::vector<std::thread> workers;
  // Declared last so that it is destroyed first: the fake view, the environment and the vectors
  // its hooks write to are all still there while the host goes away.
  std::unique_ptr<WebView2Host> host;

  // Builds the hooks, creates the host and starts it, so a test begins with the first navigation
  // already made. The hooks hold `this`, which is why a Rig can be neither copied nor assigned.
  explicit Rig(bool developer_tools = false) {
    WebView2Hooks hooks;
    hooks.dispatch = [this](const std::string& name, Json args, bridge::ReplyFn reply) {
      // Recorded before the name is looked at, so unknown commands count too. A message missing
      // from this list was stopped before it reached the dispatcher.
      dispatched.emplace_back(name, args);
      if (name == "echo") {
        reply(bridge::Reply{true, Json{{"args", args}}});
      } else if (name == "text") {  // a text reply of the asked length
        reply(bridge::Reply{true, Json(std::string(args.value("size", 0), 'x'))});
      } else if (name == "fails") {
        reply(bridge::Reply{false, Json("The printer is out of paper")});
      } else if (name == "on_worker") {  // replies from another thread, as a task command does
        // The reply function is copied into the thread because it is called after the dispatch
        // call, and the reference it was passed by, may be gone.
        workers.emplace_back([reply] { reply(bridge::Reply{true, Json("done")}); });
      } else {
        // False means that no reply will come from here; the host then has to answer the page
        // itself, with the not-found text.
        return false;
      }
      return true;
    };
    hooks.open_outside = [this](const std::string& url) { opened.push_back(url); };
    // May be called from a worker thread, so it only stores the task; nothing runs until a test
    // calls run_window_queue().
    hooks.post_to_window = [this](std::function<void()> task) {
      // Guards only the push. The other uses of the queue take no lock and rely on the workers
      // having been joined first.
      static std::mutex m;
      std::lock_guard<std::mutex> lock(m);
      window_queue.push_back(std::move(task));
    };
    host = std::make_unique<WebView2Host>(environment.get(), view.get(), developer_tools, std::move(hooks));
    // EXPECT and not ASSERT, since a fatal assertion returns from the function, which a
    // constructor does not allow.
    EXPECT_EQ(host->start(), S_OK);
  }
  ~Rig() {
    // Destroying a thread that is still joinable would end the whole test program, and a running
    // worker could still post into this Rig's queue.
    for (auto& w : workers) w.join();
  }
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  // Runs what was posted to the window's thread, as its message loop would.
  void run_window_queue() {
    // Joining first makes the workers' replies part of this round and leaves no other thread
    // touching the queue below.
    for (auto& w : workers) w.join();
    workers.clear();
    // The tasks are moved out before they run, so one that posts another adds to the emptied queue
    // and not to the vector being walked; the new task waits for the next call.
    auto tasks = std::move(window_queue);
    window_queue.clear();
    for (auto& t : tasks) t();
  }

  Answer request(const std::wstring& uri) { return fake_webview2::request(*view.get(), uri); }

  // Sends one message as the page would, and returns the host's answers.
  std::vector<Json> message(const Json& m, const std::wstring& source = L"https://lumora.assets/index.html") {
    const std::size_t before = view->posted.size();
    post_from_page(*view.get(), m.dump(), source);
    run_window_queue();
    std::vector<Json> out;
    for (std::size_t i = before; i < view->posted.size(); ++i) out.push_back(Json::parse(view->posted[i]));
    return out;
  }

  std::string token() const { return page_token(*view.get()); }

  // True means that the host cancelled the navigation, false that it let it go on.
  bool navigate(const std::wstring& uri) { return fake_webview2::navigate(*view.get(), uri); }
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
  // The second host is made while the first is still alive, so a token fixed at build time or
  // shared within the process would compare equal here.
  EXPECT_NE(Rig().token(), rig.token()) << "each run has its own token";
}

TEST(WebView2Host, DeveloperToolsAndTheContextMenuOnlyWhenTheSettingsAsk) {
  {
    Rig rig;  // the settings file's default
    EXPECT_FALSE(rig.view->fake_settings->dev_tools);
    EXPECT_FALSE(rig.view->fake_settings->context_menus);
    EXPECT_FALSE(rig.view->fake_settings->status_bar);
    // Web messages stay on even with everything else off, because the page's calls arrive through
    // them.
    EXPECT_TRUE(rig.view->fake_settings->web_messages);
  }
  Rig rig(/*developer_tools=*/true);
  EXPECT_TRUE(rig.view->fake_settings->dev_tools);
  EXPECT_TRUE(rig.view->fake_settings->context_menus);
}

// The table holds packed bytes but the bodies are compared with the plain texts, so the host must
// unpack before it answers. The cases also fix that "/" means the index page and that a query or
// fragment plays no part in finding the asset.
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

// The first path has the form of a reply address but nothing was parked under it, so it gets the
// same 404 as the others. Of the two foreign origins, one begins with the asset host's name and
// would slip through a comparison of that prefix alone.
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
  // Changes one character to a different one whatever it was: 'a' becomes 'b', anything else
  // becomes 'a'. The length stays right, so only comparing the content can refuse it.
  forged[0] = forged[0] == 'a' ? 'b' : 'a';
  // In order: a wrong token of the right length, the right token with one character too many, no
  // token, and a token that is a number and must be refused without a JSON type error.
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
    // The refusal repeats the message's id so that the page can match it to the call that is
    // waiting.
    EXPECT_EQ(replies[0], (Json{{"id", m["id"]}, {"ok", false}, {"error", "Not allowed"}}));
  }
  // Another document (the view never loads one, but if it did) and messages
  // that are no call are not answered at all.
  EXPECT_TRUE(rig.message({{"token", rig.token()}, {"id", 6}, {"command", "echo"}}, L"https://example.com/").empty());
  // Without an id there is no call to answer, so even the right token brings no reply.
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
  const std::size_t before = rig.view->posted.size();
  // Posted directly and not through message(), which would run the window's queue at once and hide
  // the moment between the reply being ready and its delivery.
  post_from_page(*rig.view.get(), Json{{"token", token}, {"id", 3}, {"command", "on_worker"}}.dump());
  // Joined before the count is checked: otherwise the check could pass merely because the worker
  // had not replied yet.
  for (auto& w : rig.workers) w.join();
  // Cleared because run_window_queue() joins whatever is listed, and joining a thread a second
  // time throws.
  rig.workers.clear();
  EXPECT_EQ(rig.view->posted.size(), before) << "posted from the worker thread";
  rig.run_window_queue();
  ASSERT_EQ(rig.view->posted.size(), before + 1);
  EXPECT_EQ(Json::parse(rig.view->posted.back()), (Json{{"id", 3}, {"ok", true}, {"value", "done"}}));
}

// Pins both sides of the threshold: a text of exactly the limit travels in the message, and one
// character more is parked and replaced by a path under "fetch". The page gets one message either
// way.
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
  // Asks for the same path again: the first request must have removed the parked text.
  EXPECT_EQ(rig.request(L"https://lumora.assets" + widen(path)).status, 404) << "a parked reply is served once";
}

TEST(WebView2Host, NavigationStaysOnThePageAndNoSecondWindowOpens) {
  Rig rig;
  EXPECT_FALSE(rig.navigate(L"https://lumora.assets/index.html"));
  EXPECT_FALSE(rig.navigate(L"https://lumora.assets/orders?tab=2"));
  // Each address differs from the page's origin in one telling way, such as http for https or a
  // longer host name that starts the same.
  for (const wchar_t* uri : {L"https://example.com/", L"http://lumora.assets/index.html",
                             L"https://lumora.assets.example.com/", L"file:///C:/Windows/win.ini", L"about:blank"}) {
    SCOPED_TRACE(narrow(uri));
    EXPECT_TRUE(rig.navigate(uri));
  }
  EXPECT_TRUE(rig.opened.empty()) << "a link followed in the window is refused, not opened";

  // Only the web and mail addresses go to the system's opener. The page's own address, a script
  // and a local file open nothing at all.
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
    // Marked as handled even when nothing is opened, since the web view would otherwise open a
    // window of its own.
    EXPECT_TRUE(args->was_handled);
    EXPECT_FALSE(args->new_window);
    EXPECT_EQ(rig.opened, w.opened ? std::vector<std::string>{narrow(w.uri)} : std::vector<std::string>{});
  }
}

TEST(WebView2Host, GoneHostUnsubscribesAndLateRepliesAreDropped) {
  Rig rig;
  // message() would deliver the reply before returning; here it must still be under way or queued
  // when the host goes.
  post_from_page(*rig.view.get(), Json{{"token", rig.token()}, {"id", 1}, {"command", "on_worker"}}.dump());
  rig.host.reset();
  // The number of event subscriptions the host gives back; one more subscription in the host
  // changes it.
  EXPECT_EQ(rig.view->removed, 4);
  EXPECT_FALSE(rig.view->webMessageReceived);
  // Joins the worker and runs anything it queued, now that the host is gone. A late task must
  // notice that and neither use the host nor post to the view.
  rig.run_window_queue();
  EXPECT_TRUE(rig.view->posted.empty());
}

}  // namespace
}  // namespace lumora::shell
