; PEEK: writes memory into a file:
;   PEEK segment offset count file
; (numbers in hex), e.g. PEEK B800 0 FA0 SCREEN.BIN for the text screen.

        org     0x100
        cpu     8086
        jmp     start

%include "testlib.inc"

usage:          db 'PEEK: segment offset count file', 13, 10, 0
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
        mov     di, file_name
        call    read_name
        jnc     .write
.usage: mov     si, usage
        mov     al, 2
        jmp     fail

.write: mov     bx, [where]
        mov     dx, [where + 2]
        mov     cx, [where + 4]
        mov     si, file_name
        call    save_file
        xor     al, al
        jmp     exit
