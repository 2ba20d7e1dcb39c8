; PEEK: writes memory into a file:
;   PEEK segment offset count file
; (numbers in hex), e.g. PEEK B800 0 FA0 SCREEN.BIN for the text screen.

        org     0x100
        cpu     8086
        jmp     start

%include "testlib.inc"

usage:          db 'PEEK: segment offset count file', 13, 10, 0
failed:         db 'PEEK: cannot write the file', 13, 10, 0
where:          dw 0, 0, 0              ; segment, offset, count
file_name:      times 80 db 0

start:
        mov     si, 0x81
        mov     di, where
        mov     cx, 3
.arg:   call    parse_hex
        jc      .usage
        mov     [di], ax
        add     di, 2
        loop    .arg
        call    skip_blanks
        mov     di, file_name
.name:  lodsb
        cmp     al, ' '
        jbe     .named
        stosb
        jmp     .name
.named: cmp     byte [file_name], 0
        jne     .write
.usage: mov     si, usage
        call    put_text
        mov     al, 2
        jmp     exit

.write: mov     dx, file_name
        xor     cx, cx
        mov     ah, 0x3C
        int     0x21
        jc      .failed
        mov     bx, ax
        mov     cx, [where + 4]
        mov     dx, [where + 2]
        push    ds
        mov     ds, [where]
        mov     ah, 0x40
        int     0x21
        pop     ds
        jc      .failed
        mov     ah, 0x3E
        int     0x21
        xor     al, al
        jmp     exit
.failed:
        mov     si, failed
        call    put_text
        mov     al, 1
        jmp     exit
