#include "flitool.h"

int main(int argc, char** argv) { return flitool::flitool_main(argc, argv); }
