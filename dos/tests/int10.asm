; INT10: makes one video BIOS request and writes what it returned:
;   INT10 ax bx cx dx [count file]
; (numbers in hex).  SI, DI, BP and ES are set to SI=5151 DI=D1D1 BP=B0B0
; ES=E5E5 before the request, so that a test sees which registers it kept.
; Written afterwards, one line:
;   AX=.... BX=.... CX=.... DX=.... SI=.... DI=.... BP=.... ES=.... DS=KEPT
; (DS=xxxx instead when DS came back changed).  With a count and a file
; name, the count bytes at the returned ES:BP go into that file.

        org     0x100
        cpu     8086
        jmp     start

%include "testlib.inc"

IN_SI           equ 0x5151
IN_DI           equ 0xD1D1
IN_BP           equ 0xB0B0
IN_ES           equ 0xE5E5

usage:          db 'INT10: ax bx cx dx [count file]', 13, 10, 0
names:          db 'AX=', 0, 'BX=', 0, 'CX=', 0, 'DX=', 0, 'SI=', 0, 'DI=', 0
                db 'BP=', 0, 'ES=', 0
text_ds:        db 'DS=', 0
text_kept:      db 'KEPT', 0
request:        dw 0, 0, 0, 0           ; AX BX CX DX
count:          dw 0
file_name:      times 80 db 0
returned:       dw 0, 0, 0, 0, 0, 0, 0, 0, 0    ; AX BX CX DX SI DI BP ES DS

start:
        mov     si, 0x81
        mov     di, request
        mov     cx, 4
.arg:   call    parse_hex
        jc      .usage
        mov     [di], ax
        add     di, 2
        loop    .arg
        call    parse_hex
        jc      .call
        mov     [count], ax
        mov     di, file_name
        call    read_name
        jmp     .call
.usage: mov     si, usage
        mov     al, 2
        jmp     fail

.call:  mov     ax, [request]
        mov     bx, [request + 2]
        mov     cx, [request + 4]
        mov     dx, [request + 6]
        mov     si, IN_ES
        mov     es, si
        mov     si, IN_SI
        mov     di, IN_DI
        mov     bp, IN_BP
        int     0x10
        mov     [cs:returned + 16], ds
        push    cs
        pop     ds
        mov     [returned], ax
        mov     [returned + 2], bx
        mov     [returned + 4], cx
        mov     [returned + 6], dx
        mov     [returned + 8], si
        mov     [returned + 10], di
        mov     [returned + 12], bp
        mov     [returned + 14], es

        mov     si, names
        mov     bx, returned
        mov     cx, 8
.reg:   call    put_text
        mov     ax, [bx]
        call    put_hex_word
        call    put_blank
        add     bx, 2
        loop    .reg
        mov     si, text_ds
        call    put_text
        mov     ax, [returned + 16]
        mov     bx, cs
        cmp     ax, bx
        jne     .ds
        mov     si, text_kept
        call    put_text
        jmp     .line
.ds:    call    put_hex_word
.line:  call    put_line_end

        cmp     byte [file_name], 0
        je      .done
        mov     bx, [returned + 14]         ; ES:BP
        mov     dx, [returned + 12]
        mov     cx, [count]
        mov     si, file_name
        call    save_file
.done:  xor     al, al
        jmp     exit
