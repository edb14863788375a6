#include "app/pages/osinfo_rules.h"

#include "pages/hub_messages.h"
#include "text/stored_text.h"

namespace brisane::app {
namespace {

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
    send(kMsgEnvironmentChoice, -1, peIndex);
    send(kMsgEnableNavigation, kNavUsb, 1);
    send(kMsgEnableNavigation, kNavImage, 1);
    send(kMsgWatchDevices, 0, 0);
    send(kMsgCatalogueLoaded, 0, 0);
    send(kMsgPrepareImageTarget, 0, 0);
  } else if (downloadPlace == 0) {
    offer.branch = HomeBranch::NoDownloadPlace;
  } else if (catalogueOk) {
    offer.branch = HomeBranch::SystemDrive;
    send(kMsgEnvironmentChoice, -1, peIndex);
    send(kMsgEnableNavigation, kNavUsb, 1);
    send(kMsgWatchDevices, 0, 0);
    send(kMsgEnableNavigation, kNavImage, 1);
    offer.enableDirect = true;
  } else {
    int chosen = -1;
    for (int position = 0; position < 3; ++position) {
      if (!Usable(peStates[position])) continue;
      send(kMsgEnvironmentEnable, 1, position);
      if (position == 1 || position == 2) chosen = position;
    }
    if (chosen >= 0) {
      offer.branch = HomeBranch::Offline;
      offer.peIndex = chosen;
      send(kMsgEnvironmentChoice, -2, chosen);
      send(kMsgEnableNavigation, kNavUsb, 1);
      send(kMsgWatchDevices, 0, 0);
      send(kMsgEnableNavigation, kNavImage, 1);
      if (downloadPlace != 3) send(kMsgPrepareImageTarget, 0, 0);
      offer.enableDirect = true;
    } else {
      offer.branch = HomeBranch::Nothing;
    }
  }
  send(kMsgEnableNavigation, kNavData, 1);  // personal data backup is always offered
  offer.messages.push_back({kMsgCollectionFinished, 0, 0, true});
  offer.messages.push_back({kMsgUpdateCheck, 0, 0, true});
  return offer;
}

}  // namespace brisane::app
