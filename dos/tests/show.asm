; SHOW: writes what the resident drivers left in memory, one item a line:
;   VEC nn SSSS:OOOO          interrupt vectors 09h, 10h, 1Fh, 43h, 66h
;   REC SSSS name---- FF NNNN PPPP
;                             each installation record along the chain from
;                             vector 66h: segment, name, flags, next, previous
;   MCB SSSS OOOO SIZE        each memory block: segment, owner, paragraphs
;   ROWS nn                   BIOS rows on the screen less one (0040:0084)

        org     0x100
        cpu     8086
        jmp     start

%include "testlib.inc"

vectors:        db 0x09, 0x10, 0x1F, 0x43, 0x66, 0
text_vec:       db 'VEC ', 0
text_rec:       db 'REC ', 0
text_mcb:       db 'MCB ', 0
text_rows:      db 'ROWS ', 0

start:
        mov     si, vectors
.vec:   lodsb
        test    al, al
        jz      .chain
        push    si
        mov     si, text_vec
        call    put_text
        call    put_hex_byte
        call    put_blank
        mov     ah, 0x35
        int     0x21
        mov     ax, es
        call    put_hex_word
        mov     al, ':'
        call    put_char
        mov     ax, bx
        call    put_hex_word
        call    put_line_end
        pop     si
        jmp     .vec

.chain: mov     ax, 0x3566
        int     0x21
        mov     cx, 64
.rec:   cmp     word [es:0], 'QZ'
        jne     .memory
        cmp     byte [es:2], 'T'
        jne     .memory
        mov     si, text_rec
        call    put_text
        mov     ax, es
        call    put_hex_word
        call    put_blank
        mov     bx, 7
.name:  mov     al, [es:bx]
        call    put_char
        inc     bx
        cmp     bx, 15
        jb      .name
        call    put_blank
        mov     al, [es:15]
        call    put_hex_byte
        call    put_blank
        mov     ax, [es:3]
        call    put_hex_word
        call    put_blank
        mov     ax, [es:5]
        call    put_hex_word
        call    put_line_end
        mov     ax, [es:3]
        test    ax, ax
        jz      .memory
        mov     es, ax
        loop    .rec

.memory:
        mov     ah, 0x52                ; list of lists: first block before it
        int     0x21
        mov     ax, [es:bx - 2]
.mcb:   mov     es, ax
        mov     si, text_mcb
        call    put_text
        inc     ax
        call    put_hex_word
        call    put_blank
        mov     ax, [es:1]
        call    put_hex_word
        call    put_blank
        mov     ax, [es:3]
        call    put_hex_word
        call    put_line_end
        cmp     byte [es:0], 'M'
        jne     .rows
        mov     ax, es
        inc     ax
        add     ax, [es:3]
        jmp     .mcb

.rows:  mov     si, text_rows
        call    put_text
        mov     ax, 0x40
        mov     es, ax
        mov     al, [es:0x84]
        call    put_hex_byte
        call    put_line_end
        xor     al, al
        jmp     exit
