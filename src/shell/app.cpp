#include "shell/app.hpp"
int lumora::shell::run_app(const AppOptions&) { return 1; }
