// What the home page's start-up worker offers once it has collected the machine's facts:
// the branch, the buttons it enables, the hub messages it sends and the status line.
// Portable, so that every branch is checked without windows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brisane::app {

enum class HomeBranch {
  Online,           // catalogue and a download place on a data partition
  SystemDrive,      // catalogue, but the download place is the system drive
  NoDownloadPlace,  // not even the system drive could take the download folder
  Offline,          // no catalogue; an installer environment on disk can still be used
  Nothing,          // no catalogue and no usable environment on disk
};

// One hub message to the main window, in the order the worker sends it.
struct HubMessage {
  unsigned message;
  std::intptr_t wParam;
  std::intptr_t lParam;
  bool post;  // PostMessage instead of SendMessage
};

struct HomeOffer {
  HomeBranch branch = HomeBranch::Nothing;
  bool enableOnline = false;
  bool enableDirect = false;
  int peIndex = -1;  // the environment the worker makes the default (-1: unchanged)
  std::vector<HubMessage> messages;
};

// Whether the worker looks for the installer environments on disk first: only when there is
// no catalogue but a download place (the offline branch), so that nothing is hashed in vain.
bool LooksForEnvironmentsOnDisk(bool catalogueOk, int downloadPlace);

// Decides step by step as the start-up worker does. `peStates`: the states of the three
// installer environments as found on disk (2 and 3: present and usable); only read offline.
HomeOffer DecideHomeOffer(bool catalogueOk, int downloadPlace, int peIndex, const int (&peStates)[3]);

// The default environment once the catalogue is read: the recommended one when it can be
// chosen (`offered`: an address or a copy on disk), else the newest that can (never choice 0
// on a GPT system disk); the recommended one when none can.
int ChooseOfferedEnvironment(int recommended, const bool (&offered)[3], bool systemGpt);

// The file store's digest records (settings file name and section), made from the name
// prefix; the USB maker and the download page read and write the same records.
std::wstring DigestFileName(const std::wstring& namePrefix);
std::wstring DigestSection(const std::wstring& namePrefix);

inline constexpr unsigned kHomeStatusGreen = 0x008505;
inline constexpr unsigned kHomeStatusRed = 0x0000FF;

}  // namespace brisane::app
