// Version of the program: the version resource and the main window's version line.
#pragma once
#define BRISANE_VERSION_COMMAS 1, 0, 0, 0
#define BRISANE_VERSION_TEXT "1.0.0.0"
