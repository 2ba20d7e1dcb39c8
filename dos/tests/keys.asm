; KEYS: feeds key events to the keyboard interrupt and shows what it stored.
;
; Reads KEYS.IN, one event a line: "FL F3 WORD" in hex, the BIOS shift
; flags 0040:0017 and 0040:0096 to set and the key word KEYSTUB should store
; (0 for none: a shift key going down or up).  For each event it sets the
; flags, arms the stub, issues int 9 and writes a line
;   WORD BB PP
; the word found in the keyboard buffer ("----" when none), the last border
; colour set (FF none) and the number of printer resets so far.

        org     0x100
        cpu     8086
        jmp     start

%include "testlib.inc"

STUB_VECTOR     equ 0x61
input_name:     db 'KEYS.IN', 0
no_key:         db '----', 0
missing:        db 'KEYS: no KEYS.IN or no KEYSTUB', 13, 10, 0

start:
        mov     ax, 0x3500 + STUB_VECTOR
        int     0x21
        mov     [stub], bx
        mov     [stub + 2], es
        mov     ax, es
        test    ax, ax
        jz      .missing
        mov     dx, input_name
        mov     ax, 0x3D00
        int     0x21
        jc      .missing
        mov     bx, ax
        mov     dx, buffer
        mov     cx, BUFFER_BYTES - 1
        mov     ah, 0x3F
        int     0x21
        jc      .missing
        mov     si, buffer
        add     si, ax
        mov     byte [si], 0
        mov     ah, 0x3E
        int     0x21
        mov     si, buffer
.event: call    parse_hex
        jc      .done
        mov     dl, al                  ; flags 0040:0017
        call    parse_hex
        mov     dh, al                  ; flags 0040:0096
        call    parse_hex
        mov     cx, ax                  ; key word
        push    si
        call    feed
        pop     si
.line:  lodsb                           ; to the next line
        test    al, al
        jz      .done
        cmp     al, 10
        jne     .line
        jmp     .event
.done:  xor     al, al
        jmp     exit
.missing:
        mov     si, missing
        call    put_text
        mov     al, 2
        jmp     exit

; feed: DL, DH = shift flags, CX = key word; one event.
feed:
        mov     ax, 0x40
        mov     es, ax
        mov     [es:0x17], dl
        mov     [es:0x96], dh
        mov     ax, [es:0x1C]           ; empty the buffer first
        mov     [es:0x1A], ax
        les     di, [stub]
        mov     [es:di + 1], cx         ; key_word
        mov     byte [es:di], 1         ; armed
        int     9
        mov     ax, 0x40
        mov     es, ax
        mov     bx, [es:0x1A]
        cmp     bx, [es:0x1C]
        je      .none
        mov     ax, [es:bx]
        mov     bx, [es:0x1C]           ; take it out
        mov     [es:0x1A], bx
        call    put_hex_word
        jmp     .rest
.none:  mov     si, no_key
        call    put_text
.rest:  les     di, [stub]
        call    put_blank
        mov     al, [es:di + 3]         ; border
        call    put_hex_byte
        call    put_blank
        mov     al, [es:di + 4]         ; printer resets
        call    put_hex_byte
        call    put_line_end
        ret

stub:           dd 0
BUFFER_BYTES    equ 8192
buffer:
