// tallowmere-snap: the viewer without a display, driven by a list of actions.
#include "tools/snap/SnapDriver.h"

int main(int argc, char** argv) { return SnapMain(argc, argv); }
