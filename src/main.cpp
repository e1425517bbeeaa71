#include "shell/app.hpp"

int main() { return lumora::shell::run_app({}); }
