#include "driver.h"

int main(int argc, char** argv) {
  const char* iconset_path = IconsetFromArguments(argc, argv);
  if (iconset_path == nullptr) return -1;
  return CreateIcnsFromIconset(iconset_path) ? 0 : -1;
}
