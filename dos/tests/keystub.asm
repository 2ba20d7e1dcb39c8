; KEYSTUB: a stand-in for the BIOS keyboard handler under a keyboard driver.
;
; Installed (resident) before the driver, it becomes the keyboard interrupt
; the driver calls as its previous handler.  When a test has armed it, an
; `int 9` stores the test's key word in the BIOS keyboard buffer exactly as
; the BIOS does (at the tail, which then moves on); the shift flags are set
; by the test itself.  Unarmed, it passes the interrupt to the real BIOS.
; It also records the border colour set through int 10h function 1001h and
; every printer reset (int 17h function 01h), which it answers itself.
; Vector 61h points at its data (struct below) for the test programs.

        org     0x100
        cpu     8086
        jmp     install

%include "stub.inc"

STUB_VECTOR     equ 0x61
; stub data, at the offset vector 61h holds
stub_data:
armed:          db 0            ; 1: the next int 9 stores key_word
key_word:       dw 0            ; 0: stores nothing (a shift key)
border:         db 0xFF         ; last border colour set, FF none
printer_resets: db 0            ; int 17h function 01h calls
printer_port:   dw 0xFFFF       ; DX of the last one
bios_int09:     dd 0
bios_int10:     dd 0
bios_int17:     dd 0

keyboard:
        cmp     byte [cs:armed], 0
        jne     .store
        jmp     far [cs:bios_int09]
.store: push    ax
        push    bx
        push    ds
        mov     byte [cs:armed], 0
        mov     ax, [cs:key_word]
        test    ax, ax
        jz      .done
        mov     bx, 0x40
        mov     ds, bx
        mov     bx, [0x1C]              ; tail
        push    bx
        add     bx, 2
        cmp     bx, [0x82]              ; buffer end
        jb      .wrap
        mov     bx, [0x80]              ; buffer start
.wrap:  cmp     bx, [0x1A]              ; full: the BIOS drops the key
        pop     bx
        je      .done
        mov     [bx], ax
        add     bx, 2
        cmp     bx, [0x82]
        jb      .tail
        mov     bx, [0x80]
.tail:  mov     [0x1C], bx
.done:  pop     ds
        pop     bx
        pop     ax
        iret

video:
        cmp     ax, 0x1001
        jne     .bios
        mov     [cs:border], bh
.bios:  jmp     far [cs:bios_int10]

printer:
        cmp     ah, 0x01
        jne     .bios
        inc     byte [cs:printer_resets]
        mov     [cs:printer_port], dx
        mov     ah, 0x90                ; selected, not busy
        iret
.bios:  jmp     far [cs:bios_int17]

resident_end:

install:
        mov     ax, 0x3509
        int     0x21
        mov     [bios_int09], bx
        mov     [bios_int09 + 2], es
        mov     ax, 0x3510
        int     0x21
        mov     [bios_int10], bx
        mov     [bios_int10 + 2], es
        mov     ax, 0x3517
        int     0x21
        mov     [bios_int17], bx
        mov     [bios_int17 + 2], es
        mov     dx, keyboard
        mov     ax, 0x2509
        int     0x21
        mov     dx, video
        mov     ax, 0x2510
        int     0x21
        mov     dx, printer
        mov     ax, 0x2517
        int     0x21
        stay_resident
