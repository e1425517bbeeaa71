/*
 * Checks the rules for where the embedded view may go. A policy built for the application's own
 * origin receives the kind of request, its target and how it was clicked, and answers allow,
 * refuse, or refuse and open outside. The last answer depends on is_external_url's kind of
 * addresses, which are tested by themselves at the end.
 */
#include "shell/navigation.hpp"

#include <gtest/gtest.h>

namespace lumora::shell {
namespace {

using Kind = NavigationPolicy::Kind;
using Verdict = NavigationPolicy::Verdict;

TEST(Navigation, TheViewStaysOnThePageAndOnlyMeantLinksLeaveForTheSystem) {
  const NavigationPolicy policy("lumora://app");
  const struct {
    // A new window is never allowed here, but an external address leaves for the system without a
    // link or modifier. A response is allowed even with an empty target.
    Kind kind;
    const char* target;
    // For a navigation, link and modifier must both be true before an external address is opened
    // outside; the two cases with just one of them are refused.
    bool link;
    bool modifier;
    Verdict expected;
  } cases[] = {
      {Kind::Navigation, "lumora://app/index.html", false, false, Verdict::Allow},
      {Kind::Navigation, "lumora://app/index.html#/online", true, false, Verdict::Allow},
      {Kind::Navigation, "lumora://app", false, false, Verdict::Refuse},
      {Kind::Navigation, "lumora://application/x", false, false, Verdict::Refuse},
      {Kind::Navigation, "lumora://app.evil/x", false, false, Verdict::Refuse},
      // A plain link to the web would replace the application: refused, not opened.
      {Kind::Navigation, "https://example.com/", true, false, Verdict::Refuse},
      {Kind::Navigation, "https://example.com/", false, true, Verdict::Refuse},
      {Kind::Navigation, "https://example.com/", true, true, Verdict::RefuseAndOpenOutside},
      {Kind::Navigation, "MAILTO:shop@example.com", true, true, Verdict::RefuseAndOpenOutside},
      // A modified click on the page's own link is not a navigation inside the view.
      {Kind::Navigation, "lumora://app/index.html", true, true, Verdict::Refuse},
      {Kind::Navigation, "file:///etc/passwd", true, true, Verdict::Refuse},
      {Kind::Navigation, "javascript:alert(1)", true, true, Verdict::Refuse},
      {Kind::NewWindow, "https://example.com/", false, false, Verdict::RefuseAndOpenOutside},
      {Kind::NewWindow, "tel:+15550100", false, false, Verdict::RefuseAndOpenOutside},
      {Kind::NewWindow, "lumora://app/index.html", false, false, Verdict::Refuse},
      {Kind::NewWindow, "ftp://example.com/", false, false, Verdict::Refuse},
      {Kind::NewWindow, "", false, false, Verdict::Refuse},
      {Kind::Response, "", false, false, Verdict::Allow},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(policy.decide({c.kind, c.target, c.link, c.modifier}), c.expected)
        << static_cast<int>(c.kind) << " " << c.target << " link=" << c.link << " modifier=" << c.modifier;
  }
}

TEST(Navigation, ExternalAddressesAreWebMailAndPhoneOnly) {
  // The scheme is matched without regard to case.
  for (const char* yes : {"http://x", "HTTPS://x", "mailto:a@b", "tel:1"}) EXPECT_TRUE(is_external_url(yes)) << yes;
  // "https" lacks its colon and "httpx" merely begins like a web scheme, so neither counts.
  for (const char* no : {"", "https", "file:///x", "lumora://app/", "data:text/html,x", "javascript:x", "httpx://y"}) {
    EXPECT_FALSE(is_external_url(no)) << no;
  }
}

}  // namespace
}  // namespace lumora::shell
