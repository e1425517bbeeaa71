#include <gtest/gtest.h>
#include "bridge/dispatcher.hpp"
TEST(Dispatcher, Placeholder) { SUCCEED(); }
