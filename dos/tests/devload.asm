; DEVLOAD: loads a character device driver the way DOS does for a
; configuration line "DEVICE=file args":
;   DEVLOAD file args
; The driver's image is loaded (relocated) right after this program, its
; strategy and interrupt entries get the initialisation request with the
; line "file args", and the program stays resident up to the break address
; the driver returns.  It writes
;   STATUS xxxx BREAK ssss:oooo
; with the break segment relative to the driver's load segment; a break at
; the driver's own start means "nothing to keep": exit code 1.

        org     0x100
        cpu     8086
        jmp     start

%include "testlib.inc"

text_status:    db 'STATUS ', 0
text_break:     db ' BREAK ', 0
text_failed:    db 'DEVLOAD: cannot load the driver', 13, 10, 0

file_name:      times 80 db 0
load_block:     dw 0, 0                 ; load segment, relocation factor
request:        db 0x17, 0, 0           ; length, unit, command 0: initialise
                dw 0                    ; status
                times 8 db 0
                db 0                    ; units
break:          dd 0
line:           dd 0
                db 0                    ; drive
entry:          dd 0

start:
        mov     sp, stack_top
        mov     si, 0x81
        call    skip_blanks
        mov     [line], si
        mov     [line + 2], cs
        mov     di, file_name
        call    read_name
        mov     ax, cs
        add     ax, (program_end - $$ + 0x100 + 15) / 16
        mov     [load_block], ax
        mov     [load_block + 2], ax
        push    cs
        pop     es
        mov     bx, load_block
        mov     dx, file_name
        mov     ax, 0x4B03
        int     0x21
        jc      .failed
        push    cs
        pop     ds
        push    cs
        pop     es
        mov     ax, [load_block]
        mov     [entry + 2], ax
        mov     es, ax
        mov     ax, [es:6]              ; strategy
        mov     [entry], ax
        push    cs
        pop     es
        mov     bx, request
        call    far [entry]
        mov     es, [load_block]
        mov     ax, [es:8]              ; interrupt
        mov     [entry], ax
        push    cs
        pop     es
        mov     bx, request
        call    far [entry]
        push    cs
        pop     ds

        mov     si, text_status
        call    put_text
        mov     ax, [request + 3]
        call    put_hex_word
        mov     si, text_break
        call    put_text
        mov     ax, [break + 2]
        sub     ax, [load_block]
        call    put_hex_word
        mov     al, ':'
        call    put_char
        mov     ax, [break]
        call    put_hex_word
        call    put_line_end

        mov     ax, [break + 2]         ; nothing kept?
        cmp     ax, [load_block]
        jne     .keep
        cmp     word [break], 0
        jne     .keep
        mov     al, 1
        jmp     exit
.keep:  mov     dx, [break]
        add     dx, 15
        mov     cl, 4
        shr     dx, cl
        add     dx, ax
        mov     ax, cs
        sub     dx, ax
        mov     ax, 0x3100
        int     0x21
.failed:
        push    cs
        pop     ds
        mov     si, text_failed
        call    put_text
        mov     al, 2
        jmp     exit

        times   256 db 0
stack_top:
program_end:
