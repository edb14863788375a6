// The default key texts of the embedded payloads. The build's sealer enciphers with them
// and the program's settings start from them (as stored texts), so they live only here.
#pragma once

#define BRISANE_PACK_KEY_TEXT "Brisane.pack/2052#tools"
#define BRISANE_ZIP_KEY_TEXT "Brisane.zip/2052#pictures"
