#include "app/Program.h"

#include <iostream>

int main(int argc, char** argv) { return TallowmereMain(argc, argv, std::cout, std::cerr); }
