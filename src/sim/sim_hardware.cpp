#include "sim/sim_hardware.h"

#include <optional>

namespace brisane::sim {

bool SimHardwareQuery::QueryProperty(const std::wstring& tail, const std::wstring& property, std::wstring& text) {
  const std::wstring query = tail + L"." + property;
  std::optional<std::wstring> answer;
  if (query == L"Win32_OperatingSystem.Caption")
    answer = m_machine.osCaption;
  else if (query == L"Win32_OperatingSystem.Version")
    answer = m_machine.osVersion;
  else if (query == L"Win32_BaseBoard.Product")
    answer = m_machine.board;
  else if (query == L"Win32_Processor.Name")
    answer = m_machine.processor;
  else if (query == L"Win32_VideoController.Name")
    answer = m_machine.graphics;
  else if (tail == L"Win32_DiskPartition WHERE BootPartition=TRUE") {
    // The boot partition: the EFI system partition of a UEFI machine, the active one of a BIOS machine.
    if (property == L"Type" || property == L"Description")
      answer = m_machine.IsUefi() ? L"GPT: System" : L"Installable File System";
  }
  if (!answer) return false;
  text = *answer;
  return true;
}

std::uint64_t SimInstalledMemory(const MachineDescription& machine) {
  return machine.memoryMB ? *machine.memoryMB * 1024ull * 1024ull : 0;
}

}  // namespace brisane::sim
