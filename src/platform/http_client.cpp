/*
 * Builds the error sentences for the two time limits of an HTTP exchange, both wording the
 * duration through one helper.
 */
#include "platform/http_client.hpp"

namespace lumora::platform {
namespace {

std::string duration_text(std::chrono::milliseconds limit) {
  const auto ms = limit.count();
  // Seconds are used only when nothing would be cut off: 1500 stays "1500 milliseconds", 15000
  // becomes "15 seconds", and 0 gives "0 seconds".
  if (ms % 1000 != 0) return std::to_string(ms) + (ms == 1 ? " millisecond" : " milliseconds");
  return std::to_string(ms / 1000) + (ms == 1000 ? " second" : " seconds");
}

}  // namespace

std::string connect_limit_text(std::chrono::milliseconds limit) {
  return "The vendor service could not be reached within " + duration_text(limit);
}

std::string stall_limit_text(std::chrono::milliseconds limit) {
  return "The vendor service stopped answering: nothing arrived for " + duration_text(limit);
}

}  // namespace lumora::platform
