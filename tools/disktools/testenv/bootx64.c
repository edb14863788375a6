/* Test environment, UEFI side: \EFI\BOOT\BOOTX64.EFI. Prints a marker on the console (OVMF
 * mirrors it to the serial port) and shuts the machine down. Only the table fields it uses
 * are named; the layout follows the system table the UEFI standard defines. */
typedef unsigned long long UINTN;
typedef unsigned short CHAR16;
typedef UINTN EFI_STATUS;
typedef void* EFI_HANDLE;

typedef struct {
  unsigned long long Signature;
  unsigned int Revision, HeaderSize, Crc32, Reserved;
} EFI_TABLE_HEADER;

typedef struct SIMPLE_TEXT_OUTPUT {
  void* Reset;
  EFI_STATUS (*OutputString)(struct SIMPLE_TEXT_OUTPUT* self, CHAR16* text);
} SIMPLE_TEXT_OUTPUT;

typedef struct {
  EFI_TABLE_HEADER Hdr;
  void* Time[4];     /* GetTime, SetTime, GetWakeupTime, SetWakeupTime */
  void* Virtual[2];  /* SetVirtualAddressMap, ConvertPointer */
  void* Variable[3]; /* GetVariable, GetNextVariableName, SetVariable */
  void* GetNextHighMonotonicCount;
  void (*ResetSystem)(int type, EFI_STATUS status, UINTN size, void* data);
} EFI_RUNTIME_SERVICES;

typedef struct {
  EFI_TABLE_HEADER Hdr;
  CHAR16* FirmwareVendor;
  unsigned int FirmwareRevision;
  EFI_HANDLE ConsoleInHandle;
  void* ConIn;
  EFI_HANDLE ConsoleOutHandle;
  SIMPLE_TEXT_OUTPUT* ConOut;
  EFI_HANDLE StandardErrorHandle;
  SIMPLE_TEXT_OUTPUT* StdErr;
  EFI_RUNTIME_SERVICES* RuntimeServices;
} EFI_SYSTEM_TABLE;

EFI_STATUS efi_main(EFI_HANDLE image, EFI_SYSTEM_TABLE* system) {
  (void)image;
  system->ConOut->OutputString(system->ConOut, (CHAR16*)L"\r\nBRISANE-TESTENV-UEFI-OK\r\n");
  system->RuntimeServices->ResetSystem(2 /* EfiResetShutdown */, 0, 0, 0);
  return 0;
}
