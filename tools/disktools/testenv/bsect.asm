; Test environment, BIOS side: a partition boot sector (room left for a FAT32 BPB, which
; bootice /pbr keeps) that is also a no-emulation El Torito boot image. It writes a marker
; to the first serial port and powers the machine off (QEMU's ACPI port).
bits 16
org 0x7C00

        jmp short start
        nop
        times 90 - ($ - $$) db 0        ; the BPB of the partition goes here

start:
        cli
        xor ax, ax
        mov ds, ax
        mov ss, ax
        mov sp, 0x7C00
        mov si, marker
.next:
        mov al, [si]
        inc si
        test al, al
        jz .off
        mov dx, 0x3F8
        out dx, al
        jmp .next
.off:
        mov dx, 0x604
        mov ax, 0x2000
        out dx, ax
.halt:
        hlt
        jmp .halt

marker  db 13, 10, "BRISANE-TESTENV-BIOS-OK", 13, 10, 0

        times 510 - ($ - $$) db 0
        dw 0xAA55
