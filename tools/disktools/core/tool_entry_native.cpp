// Entry point of a disk tool in the native build.
#include <string>
#include <vector>

#include "tool_common.h"

int main(int argc, char** argv) {
  return brisane::disktools::ToolMain(std::vector<std::string>(argv + 1, argv + argc));
}
