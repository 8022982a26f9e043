// Prints the built-in assets' sizes, raw and as compiled in (Brotli), one
// asset a line: "key raw compressed".
#include <iostream>

#include "shell/app_context.h"

int main() {
  auto context = shell::app_context();
  if (!context) {
    std::cerr << "no context: " << context.error().message << "\n";
    return 1;
  }
  for (const shell::Asset& asset : context.value().assets) {
    std::cout << asset.key << ' ' << asset.size << ' ' << asset.brotli.size() << '\n';
  }
  return 0;
}
