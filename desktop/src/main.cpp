#include "lib/run.h"

int main() { lumora::run(); }
