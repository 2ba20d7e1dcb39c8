; VIDSTUB: a stand-in under a screen driver that records every video BIOS
; request reaching it, then passes it on to the BIOS.
;   VIDSTUB       stays resident; installed before the driver, it is the
;                 previous video handler the driver calls
;   VIDSTUB C     clears the record
;   VIDSTUB L     writes the record, one request a line (hex):
;                   AX BX CX DX BP ES
;                 then "LOST n" when more requests came than it holds
; Vector 62h points at its data (struct below) for the later runs.

        org     0x100
        cpu     8086
        jmp     start

%include "testlib.inc"
%include "stub.inc"

STUB_VECTOR     equ 0x62
LOG_ENTRIES     equ 96
ENTRY_WORDS     equ 6

stub_data:
bios_int10:     dd 0
logged:         dw 0                    ; requests recorded
lost:           dw 0                    ; requests beyond LOG_ENTRIES
log:            times LOG_ENTRIES * ENTRY_WORDS dw 0

video:
        push    di
        push    ax
        mov     di, [cs:logged]
        cmp     di, LOG_ENTRIES
        jb      .record
        inc     word [cs:lost]
        pop     ax
        jmp     .pass
.record:
        inc     word [cs:logged]
        mov     ax, di                  ; entry offset = index * 12
        shl     di, 1
        add     di, ax
        shl     di, 1
        shl     di, 1
        add     di, log
        pop     ax
        mov     [cs:di], ax
        mov     [cs:di + 2], bx
        mov     [cs:di + 4], cx
        mov     [cs:di + 6], dx
        mov     [cs:di + 8], bp
        mov     [cs:di + 10], es
.pass:  pop     di
        jmp     far [cs:bios_int10]
resident_end:

text_lost:      db 'LOST ', 0
not_there:      db 'VIDSTUB: not installed', 13, 10, 0

start:
        mov     si, 0x81
        call    skip_blanks
        mov     al, [si]
        and     al, 0xDF
        cmp     al, 'C'
        je      .clear
        cmp     al, 'L'
        je      .list
        mov     ax, 0x3510
        int     0x21
        mov     [bios_int10], bx
        mov     [bios_int10 + 2], es
        mov     dx, video
        mov     ax, 0x2510
        int     0x21
        stay_resident

.find:  mov     ax, 0x3500 + STUB_VECTOR    ; ES:BX = the resident data
        int     0x21
        mov     ax, es
        or      ax, bx
        jnz     .found
        mov     si, not_there
        call    put_text
        mov     al, 1
        jmp     exit
.found: ret

.clear: call    .find
        mov     word [es:bx + logged - stub_data], 0
        mov     word [es:bx + lost - stub_data], 0
        xor     al, al
        jmp     exit

.list:  call    .find
        mov     cx, [es:bx + logged - stub_data]
        lea     si, [bx + log - stub_data]
        jcxz    .lost
.entry: push    cx
        mov     cx, ENTRY_WORDS
.word:  mov     ax, [es:si]
        call    put_hex_word
        add     si, 2
        cmp     cx, 1
        je      .last
        call    put_blank
.last:  loop    .word
        call    put_line_end
        pop     cx
        loop    .entry
.lost:  mov     ax, [es:bx + lost - stub_data]
        test    ax, ax
        jz      .done
        mov     si, text_lost
        call    put_text
        call    put_hex_word
        call    put_line_end
.done:  xor     al, al
        jmp     exit
