; The banner box: 57 characters wide, drawn with the double-line characters,
; each inner line padded with blanks to 55 characters between the borders.
; A line is built in `box_buffer` (installation data, BOX_BUFFER_BYTES) and
; written with the DOS string output.  DS = ES = the installer's segment.


; box_maker: the top border and the maker's lines.
box_maker:
        call    box_top
        mov     si, maker_lines
.line:  cmp     byte [si], 0
        je      .done
        call    box_line
        jmp     .line
.done:  ret

; box_close: the end of every banner: an empty line, the driver's
; text_installed followed by how it was installed (text_stealth, text_tsr or
; text_device), and the bottom border.
box_close:
        mov     si, text_empty
        call    box_line
        call    box_begin
        mov     si, text_installed
        call    box_text
        mov     si, text_stealth
        mov     al, [install_mode]
        cmp     al, MODE_STEALTH
        je      .how
        mov     si, text_tsr
        cmp     al, MODE_TSR
        je      .how
        mov     si, text_device
.how:   call    box_text
        call    box_end
        jmp     box_bottom

; box_top, box_bottom: the border lines.
box_top:
        mov     ax, 0xBBC9              ; corners: top left, top right
        jmp     box_border
box_bottom:
        mov     ax, 0xBCC8              ; bottom left, bottom right
box_border:
        push    cx
        mov     di, box_buffer
        stosb
        mov     cx, BOX_INNER
        mov     al, 0xCD
        rep     stosb
        mov     al, ah
        stosb
        pop     cx
        jmp     box_finish

; box_line: DS:SI = a 0-ended text, written as one inner line.
box_line:
        call    box_begin
        call    box_text
        jmp     box_end

; box_begin: starts an inner line with its left border.
box_begin:
        mov     di, box_buffer
        mov     al, 0xBA
        stosb
        ret

; box_text: appends the 0-ended text at DS:SI to the line.
box_text:
        lodsb
        test    al, al
        jz      .done
        stosb
        jmp     box_text
.done:  ret

; box_end: pads the line, closes it with the right border and writes it.
box_end:
        mov     al, ' '
.pad:   cmp     di, box_buffer + 1 + BOX_INNER
        jae     .border
        stosb
        jmp     .pad
.border:
        mov     al, 0xBA
        stosb
box_finish:
        mov     ax, 0x0A0D
        stosw
        mov     al, '$'
        stosb
        mov     dx, box_buffer
        jmp     print

; DOS string output of the messages.
; print: DS:DX = a "$"-ended text.
print:
        push    ax
        mov     ah, 0x09
        int     0x21
        pop     ax
        ret
