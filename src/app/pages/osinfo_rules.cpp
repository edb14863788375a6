#include "app/pages/osinfo_rules.h"

#include "text/stored_text.h"

namespace brisane::app {
namespace {

// The hub's message numbers (app/main_window.h); kept here as numbers so this stays portable.
constexpr unsigned kEnableNavigation = 0x404;
constexpr unsigned kUpdateCheck = 0x406;
constexpr unsigned kWatchDevices = 0x407;
constexpr unsigned kCatalogueLoaded = 0x408;
constexpr unsigned kPrepareImageTarget = 0x409;
constexpr unsigned kEnvironmentChoice = 0x40A;
constexpr unsigned kEnvironmentEnable = 0x40B;
constexpr unsigned kCollectionFinished = 0x40C;

constexpr int kNavUsb = 2;
constexpr int kNavImage = 3;
constexpr int kNavData = 4;

bool Usable(int state) {
  return state == 2 || state == 3;
}

}  // namespace

bool LooksForEnvironmentsOnDisk(bool catalogueOk, int downloadPlace) {
  return !catalogueOk && downloadPlace != 0;
}

int ChooseOfferedEnvironment(int recommended, const bool (&offered)[3], bool systemGpt) {
  if (recommended >= 0 && recommended < 3 && offered[recommended]) return recommended;
  for (int choice = 2; choice >= 0; --choice) {
    if (choice == 0 && systemGpt) continue;
    if (offered[choice]) return choice;
  }
  return recommended;
}

std::wstring DigestFileName(const std::wstring& namePrefix) {
  return namePrefix + LW("_md5.ini");
}

std::wstring DigestSection(const std::wstring& namePrefix) {
  return namePrefix + LW("_md5");
}

HomeOffer DecideHomeOffer(bool catalogueOk, int downloadPlace, int peIndex, const int (&peStates)[3]) {
  HomeOffer offer;
  auto send = [&offer](unsigned message, std::intptr_t w, std::intptr_t l) {
    offer.messages.push_back({message, w, l, false});
  };
  if (catalogueOk && (downloadPlace == 1 || downloadPlace == 2)) {
    offer.branch = HomeBranch::Online;
    offer.enableOnline = offer.enableDirect = true;
    send(kEnvironmentChoice, -1, peIndex);
    send(kEnableNavigation, kNavUsb, 1);
    send(kEnableNavigation, kNavImage, 1);
    send(kWatchDevices, 0, 0);
    send(kCatalogueLoaded, 0, 0);
    send(kPrepareImageTarget, 0, 0);
  } else if (downloadPlace == 0) {
    offer.branch = HomeBranch::NoDownloadPlace;
  } else if (catalogueOk) {
    offer.branch = HomeBranch::SystemDrive;
    send(kEnvironmentChoice, -1, peIndex);
    send(kEnableNavigation, kNavUsb, 1);
    send(kWatchDevices, 0, 0);
    send(kEnableNavigation, kNavImage, 1);
    offer.enableDirect = true;
  } else {
    int chosen = -1;
    for (int position = 0; position < 3; ++position) {
      if (!Usable(peStates[position])) continue;
      send(kEnvironmentEnable, 1, position);
      if (position == 1 || position == 2) chosen = position;
    }
    if (chosen >= 0) {
      offer.branch = HomeBranch::Offline;
      offer.peIndex = chosen;
      send(kEnvironmentChoice, -2, chosen);
      send(kEnableNavigation, kNavUsb, 1);
      send(kWatchDevices, 0, 0);
      send(kEnableNavigation, kNavImage, 1);
      if (downloadPlace != 3) send(kPrepareImageTarget, 0, 0);
      offer.enableDirect = true;
    } else {
      offer.branch = HomeBranch::Nothing;
    }
  }
  send(kEnableNavigation, kNavData, 1);  // personal data backup is always offered
  offer.messages.push_back({kCollectionFinished, 0, 0, true});
  offer.messages.push_back({kUpdateCheck, 0, 0, true});
  return offer;
}

}  // namespace brisane::app
