; CHARGEN: reads a character block of the character generator back from the
; adapter's plane 2 and writes it into a file:
;   CHARGEN block file
; The block (0-7) holds 256 glyphs of 32 bytes, one byte per pixel row; the
; file gets those 8192 bytes.  For text modes: afterwards the sequencer and
; graphics controller are set back to the text-mode values.

        org     0x100
        cpu     8086
        jmp     start

%include "testlib.inc"

BLOCK_BYTES     equ 256 * 32
SEQUENCER       equ 0x3C4
GRAPHICS        equ 0x3CE

usage:          db 'CHARGEN: block file', 13, 10, 0
file_name:      times 80 db 0

start:
        mov     si, 0x81
        call    parse_hex
        jc      .usage
        cmp     ax, 7
        ja      .usage
        ; blocks 0-3 every 16 KB, blocks 4-7 8 KB after them
        mov     bx, ax
        and     bx, 3
        mov     cl, 14
        shl     bx, cl
        test    al, 4
        jz      .named
        add     bx, 0x2000
.named: push    bx
        mov     di, file_name
        call    read_name
        pop     si                      ; the block's offset in plane 2
        jnc     .read
.usage: mov     si, usage
        mov     al, 2
        jmp     fail

.read:
        cli
        mov     dx, SEQUENCER
        mov     ax, 0x0402              ; write plane 2 only
        out     dx, ax
        mov     ax, 0x0704              ; sequential addressing
        out     dx, ax
        mov     dx, GRAPHICS
        mov     ax, 0x0204              ; read plane 2
        out     dx, ax
        mov     ax, 0x0005              ; no odd/even
        out     dx, ax
        mov     ax, 0x0406              ; memory at A000h, 64 KB
        out     dx, ax
        push    ds
        mov     ax, 0xA000
        mov     ds, ax
        mov     di, buffer
        mov     cx, BLOCK_BYTES / 2
        rep     movsw
        pop     ds
        mov     dx, SEQUENCER
        mov     ax, 0x0302              ; planes 0 and 1
        out     dx, ax
        mov     ax, 0x0304              ; odd/even addressing
        out     dx, ax
        mov     dx, GRAPHICS
        mov     ax, 0x0004
        out     dx, ax
        mov     ax, 0x1005              ; odd/even
        out     dx, ax
        mov     ax, 0x0E06              ; B800h (colour), chained
        push    es
        mov     bx, 0x40
        mov     es, bx
        cmp     word [es:0x63], 0x3B4   ; a monochrome adapter: B000h
        pop     es
        jne     .misc
        mov     ax, 0x0A06
.misc:  out     dx, ax
        sti

        mov     bx, ds
        mov     dx, buffer
        mov     cx, BLOCK_BYTES
        mov     si, file_name
        call    save_file
        xor     al, al
        jmp     exit

buffer:
