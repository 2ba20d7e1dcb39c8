; EATMEM: stays resident over all conventional memory but the given number
; of paragraphs (hex), for tests that need memory to run short.
;   EATMEM n

        org     0x100
        cpu     8086
        jmp     start

%include "testlib.inc"

start:
        mov     si, 0x81
        call    parse_hex
        mov     bx, ax
        mov     dx, [0x02]              ; the top of memory
        mov     ax, cs
        sub     dx, ax                  ; all that this program has
        sub     dx, bx
        dec     dx                      ; the free block's own header
        mov     ax, 0x3100
        int     0x21
