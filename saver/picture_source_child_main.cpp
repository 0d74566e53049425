// A program that is only the WMF decoding child, for the unit tests.
#include <string>
#include <vector>

#include "saver/picture_source.h"

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == saver::kWmfChildSwitch)
    return saver::WmfChildMain(std::vector<std::string>(argv + 1, argv + argc));
  return 2;
}
