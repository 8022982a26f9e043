#include "lib/run.h"
#include "shell/command_line.h"

// The arguments go to the shell before run() assembles anything, since
// run() begins the first probe at once.
int main(int argc, char** argv) {
  shell::answer_command_line(argc, argv);
  lumora::run();
}
