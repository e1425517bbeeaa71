/*
 * Returns the command line's exit code if it gives one; otherwise runs the app.
 */
#include <iostream>

#include "shell/app.hpp"
#include "shell/command_line.hpp"

int main(int argc, char** argv) {
  if (const auto answered = lumora::shell::answer_command_line(argc, argv, std::cout, std::cerr)) return *answered;
  return lumora::shell::run_app({});
}
