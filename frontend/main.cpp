#include <signal.h>

#include <iostream>
#include <string>
#include <vector>

#include "frontend/console.h"

int main(int argc, char** argv) {
  // A reader that goes away, or the file size limit, must give a write error and a clean
  // report rather than end the program half way.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return quovel::RunConsole(arguments, std::cout, std::cerr);
}
