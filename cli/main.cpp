#include <unistd.h>

#include <iostream>

#include "cli/component_setup.h"
#include "cli/pst2msg.h"

int main(int argc, char** argv) {
  cli::Pst2MsgEnvironment env;
  env.registerComponent = cli::SetUpMessagingComponent;
  env.errIsTerminal = isatty(STDERR_FILENO) == 1;
  return cli::RunPst2Msg(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr, env);
}
