; Tavrik: a resident Cyrillic keyboard driver for DOS.
;
; After the BIOS has stored a key in its keyboard buffer, the keyboard
; interrupt handler replaces the stored character according to the mode:
; Latin (no change), Cyrillic or pseudographics.  Hot keys switch the modes
; and the screen border shows the current one.  The one image runs as a
; program that hides its resident part at the top of memory (the default),
; as a TSR program (/N), or as a character device driver (DEVICE= line).
;
; Image layout: resident data (from the device header at 0), resident code,
; both 0x370 bytes; then the installation data and code, not kept.

        cpu     8086
%include "install.inc"

RESIDENT_PARAS  equ 0x37                ; 0x370 bytes
RECORD_PARAS    equ 1                   ; a device driver keeps its record after them

; The BIOS data the handler reads (segment 0040h).
BIOS_DATA       equ 0x40
KBD_FLAGS       equ 0x17                ; 0 Right Shift, 1 Left Shift, 2 Ctrl, 3 Alt, 6 Caps Lock
KBD_FLAGS3      equ 0x96                ; 2 Right Ctrl, 3 Right Alt
KBD_TAIL        equ 0x1C
SHIFT_KEYS      equ 0x03
CTRL            equ 0x04
CTRL_ALT        equ 0x0C
CAPS_LOCK       equ 0x40
RIGHT_CTRL      equ 0x04
RIGHT_ALT       equ 0x08
LEFT_SHIFT_ALT  equ 0x0A                ; Left Shift with either Alt
ALT_F5          equ 0x6C00              ; what the BIOS stores for Ctrl+Alt+F5

; Toggle state bits of a hot key.
HOT_DOWN        equ 1                   ; down now
HOT_PRESSED     equ 2                   ; a press is in progress
HOT_ALONE       equ 4                   ; no character key during this press
HOT_ON          equ 8                   ; its mode is on

        MZ_BEGIN

; ---- resident data -------------------------------------------------------
        DEVICE_HEADER 'Tavrik'
        AT_OFFSET 0x16
opt_digits:     db 0                    ; /I: digit row and punctuation exchanged
opt_ventura:    db 0                    ; /V
printer_reset:  db 1                    ; Ctrl+Alt+F5 resets LPT1 (cleared by /P)
opt_alt_keys:   db 0                    ; /K: the Shift hot keys
cyrillic_state: db 0                    ; toggle state of the Cyrillic hot key
pseudo_state:   db 0                    ; toggle state of the pseudographics hot key
mode:           db 0                    ; 0 Latin, 1 Cyrillic, 2 pseudographics
border_colours: db 0, 2, 7              ; border colour of each mode
        AT_OFFSET 0x20
table_offsets:  dw t0, t1, t2, t3, t4, t5, t6, t7
        AT_OFFSET 0x30
previous_int09: dd 0
        AT_OFFSET 0x34
%include "tables.inc"

; ---- resident code -------------------------------------------------------
        DEVICE_ENTRIES

; Keyboard interrupt: the previous handler (the BIOS) stores the key, then
; the stored slot is translated and the hot keys are followed.
keyboard_interrupt:
        sti
        push    ax
        push    bx
        push    dx
        push    si
        push    di
        push    ds
        push    es
        push    cs
        pop     ds
        mov     ax, BIOS_DATA
        mov     es, ax
        mov     di, [es:KBD_TAIL]
        pushf
        call    far [previous_int09]
        cmp     di, [es:KBD_TAIL]
        je      .hot_keys

        ; A key was stored at ES:DI.  It cancels a pending toggle.
        and     byte [cyrillic_state], ~HOT_ALONE
        and     byte [pseudo_state], ~HOT_ALONE
        mov     al, [mode]
        test    al, al
        jz      .printer
        mov     ah, [es:KBD_FLAGS]
        test    ah, CTRL_ALT
        jnz     .printer
        mov     bl, [es:di + 1]         ; scan code
        sub     bl, 2
        cmp     bl, TABLE_BYTES - 1
        ja      .printer
        ; table index = 4 x pseudographics + 2 x Caps Lock + Shift
        xor     si, si
        cmp     al, 2
        jne     .caps
        mov     si, 4 * 2               ; (the offsets are words)
.caps:  test    ah, CAPS_LOCK
        jz      .shift
        add     si, 2 * 2
.shift: test    ah, SHIFT_KEYS
        jz      .table
        add     si, 1 * 2
.table: mov     si, [table_offsets + si]
        xor     bh, bh
        mov     al, [si + bx]
        test    al, al
        jz      .printer
        cmp     byte [opt_ventura], 0
        je      .store
        call    ventura
.store: xor     ah, ah                  ; the character with scan code 0
        mov     [es:di], ax

.printer:
        cmp     byte [printer_reset], 0
        je      .hot_keys
        test    byte [es:KBD_FLAGS], CTRL
        jz      .hot_keys
        cmp     word [es:di], ALT_F5
        jne     .hot_keys
        mov     ah, 0x01                ; initialise the printer port LPT1
        xor     dx, dx
        int     0x17

.hot_keys:
        mov     bx, KBD_FLAGS3          ; Right Ctrl, Right Alt
        mov     dx, RIGHT_ALT << 8 | RIGHT_CTRL
        cmp     byte [opt_alt_keys], 0
        je      .follow
        mov     bx, KBD_FLAGS           ; /K: both Shifts, Left Shift with Alt
        mov     dx, LEFT_SHIFT_ALT << 8 | SHIFT_KEYS
.follow:
        mov     al, dl
        mov     si, cyrillic_state
        call    follow_hot_key
        mov     al, dh
        mov     si, pseudo_state
        call    follow_hot_key

.mode:  mov     al, 2                   ; pseudographics wins over Cyrillic
        test    byte [pseudo_state], HOT_ON
        jnz     .new
        dec     ax
        test    byte [cyrillic_state], HOT_ON
        jnz     .new
        dec     ax
.new:   cmp     al, [mode]
        je      .done
        mov     [mode], al
        mov     bx, border_colours
        xlatb
        mov     bh, al
        mov     ax, 0x1001              ; border (overscan) colour
        int     0x10

.done:  pop     es
        pop     ds
        pop     di
        pop     si
        pop     dx
        pop     bx
        pop     ax
        iret

; follow_hot_key: SI = a hot key's toggle state, ES:BX = the BIOS shift flags
; that show it, AL = its bits there (all set while it is down).  A press and
; release with no character key typed in between flips its mode.
follow_hot_key:
        mov     ah, [es:bx]
        and     ah, al
        cmp     ah, al
        mov     ah, [si]
        jne     .up
        or      ah, HOT_DOWN
        test    ah, HOT_PRESSED
        jnz     .store
        or      ah, HOT_PRESSED | HOT_ALONE     ; a press starts
        jmp     .store
.up:    and     ah, ~HOT_DOWN
        test    ah, HOT_PRESSED
        jz      .store
        and     ah, ~HOT_PRESSED                ; the press ends
        test    ah, HOT_ALONE
        jz      .store
        xor     ah, HOT_ALONE | HOT_ON          ; alone: toggle
.store: mov     [si], ah
        ret

; ventura: AL = a translated character, remapped for Ventura Publisher's
; code page.  Each range is moved once; a moved value is not moved again.
ventura:
        cmp     al, 0xA9
        jb      .done
        cmp     al, 0xAF
        ja      .e0
        add     al, 7                   ; A9-AF -> B0-B6
        ret
.e0:    cmp     al, 0xE0
        jb      .done
        cmp     al, 0xE1
        ja      .e2
        sub     al, 0x29                ; E0-E1 -> B7-B8
        ret
.e2:    cmp     al, 0xEF
        ja      .done
        sub     al, 0x19                ; E2-EF -> C9-D6
.done:  ret

        times   RESIDENT_PARAS * 16 - ($ - $$) db 0

; ---- installation data ---------------------------------------------------
; The record comes first: a device driver keeps it here, right after the
; resident part.
install_record: RECORD 'Tavrik', 1

MESSAGE msg_uninstalled,   'Tavrik uninstalled'
MESSAGE msg_not_installed, 'Tavrik is not installed; /U failed'
MESSAGE msg_already,       'Tavrik is already installed'
MESSAGE msg_versions,      'This and currently installed versions of Tavrik are different'
MESSAGE msg_device,        'Device driver cannot be uninstalled; /U failed'
MESSAGE msg_invalid,       'Invalid command line'
MESSAGE msg_memory,        'Insufficient memory'

option_letters: db 'KPIVNU', 0
OPT_K           equ 1 << 0
OPT_P           equ 1 << 1
OPT_I           equ 1 << 2
OPT_V           equ 1 << 3
OPT_N           equ 1 << 4
OPT_U           equ 1 << 5
OPTION_STOP     equ 0

        MAKER_LINES
text_version:   db '      Cyrillic keyboard driver Tavrik version 2.4      ', 0
text_empty:     db 0
text_keys:      db ' Cyrillic letters on/off - Right Ctrl', 0
                db ' Pseudographics on/off - Right Alt', 0
text_alt_keys:  db ' Cyrillic letters on/off - Left Shift+Right Shift', 0
                db ' Pseudographics on/off - Left Shift+Any Alt', 0
text_printer:   db ' Printer (LPT1) reset - Ctrl+Alt+F5', 0
text_digits:    db 0
                db ' In cyrillic mode digits will be entered with Shift', 0
                db ' and punctuation characters without Shift', 0
text_ventura:   db 0
                db ' Ventura Publisher mode is on', 0
text_installed: db ' Tavrik installed as a ', 0
text_stealth:   db 'stealth program', 0
text_tsr:       db 'TSR program', 0
text_device:    db 'device driver', 0

%define HOOKED_VECTORS 0x09, keyboard_interrupt
        INSTALL_DATA

; ---- installation code ---------------------------------------------------
%include "installer.asm"

driver_parse:
        mov     word [resident_paras], RESIDENT_PARAS
        clc
        ret

; The options go into the resident data; then the stealth program copies
; the resident part (all but its first paragraph, where the record goes).
driver_copy:
        mov     ax, [options]
        mov     bx, opt_digits
        mov     dx, OPT_I
        call    set_option
        mov     bx, opt_ventura
        mov     dx, OPT_V
        call    set_option
        mov     bx, opt_alt_keys
        mov     dx, OPT_K
        call    set_option
        test    ax, OPT_P
        jz      .digits
        mov     byte [printer_reset], 0
.digits:
        test    ax, OPT_I
        jz      .copy
        mov     si, t0                  ; T0 with T1, T2 with T3: the first
        call    exchange_digits         ; ten keys
        mov     si, t2
        call    exchange_digits
.copy:  cmp     byte [install_mode], MODE_STEALTH
        jne     .done
        mov     es, [resident_segment]
        mov     si, 0x10
        mov     di, si
        mov     cx, RESIDENT_PARAS * 16 - 0x10
        rep     movsb
        push    ds
        pop     es
.done:  ret

; set_option: the byte at BX becomes 1 when AX has the option bits DX.
set_option:
        test    ax, dx
        jz      .done
        mov     byte [bx], 1
.done:  ret

; exchange_digits: SI = a table; its first ten bytes change places with
; those of the table after it.
exchange_digits:
        mov     cx, 10
.next:  mov     al, [si]
        xchg    al, [si + TABLE_BYTES]
        mov     [si], al
        inc     si
        loop    .next
        ret

driver_hook:
        push    es
        mov     ax, 0x3509
        int     0x21
        mov     ax, es
        mov     es, [resident_segment]
        mov     [es:previous_int09], bx
        mov     [es:previous_int09 + 2], ax
        push    ds
        mov     ds, [resident_segment]
        mov     dx, keyboard_interrupt
        mov     ax, 0x2509
        int     0x21
        pop     ds
        pop     es
        ret

driver_unhook:
        push    ds
        lds     dx, [es:previous_int09]
        mov     ax, 0x2509
        int     0x21
        pop     ds
        ret

driver_removed:
        ret

driver_banner:
        call    box_maker
        mov     si, text_version
        call    box_line
        call    box_line                ; empty
        mov     ax, [options]
        mov     si, text_keys
        test    ax, OPT_K
        jz      .keys
        mov     si, text_alt_keys
.keys:  call    box_line
        call    box_line
        mov     ax, [options]
        test    ax, OPT_P
        jnz     .digits
        mov     si, text_printer
        call    box_line
.digits:
        mov     ax, [options]
        test    ax, OPT_I
        jz      .ventura
        mov     si, text_digits
        call    box_line
        call    box_line
        call    box_line
.ventura:
        mov     ax, [options]
        test    ax, OPT_V
        jz      .mode
        mov     si, text_ventura
        call    box_line
        call    box_line
.mode:  jmp     box_close

        MZ_END
