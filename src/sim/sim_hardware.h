// The hardware answers of a simulated machine: the WMI properties the home page asks for
// and the installed memory, from the machine description. A fact the description leaves
// out is a query that fails, as it would on a machine whose WMI does not answer.
#pragma once

#include <cstdint>

#include "inventory/machine_summary.h"
#include "sim/machine_description.h"

namespace brisane::sim {

class SimHardwareQuery : public inventory::WmiQuery {
 public:
  explicit SimHardwareQuery(const MachineDescription& machine) : m_machine(machine) {}
  bool QueryProperty(const std::wstring& tail, const std::wstring& property, std::wstring& text) override;

 private:
  const MachineDescription& m_machine;
};

// Installed memory in bytes; 0 when the description gives none.
std::uint64_t SimInstalledMemory(const MachineDescription& machine);

}  // namespace brisane::sim
