#include <unistd.h>

#include <iostream>

#include "cli/pst2msg.h"
#include "component/messaging_component.h"

int main(int argc, char** argv) {
  cli::Pst2MsgEnvironment env;
  env.registerComponent = component::RegisterMessagingComponent;
  env.errIsTerminal = isatty(STDERR_FILENO) == 1;
  return cli::RunPst2Msg(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr, env);
}
