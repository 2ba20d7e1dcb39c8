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
%include "install.inc"
%include "chain.asm"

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

.chain: call    chain_first
        jc      .memory
        mov     cx, CHAIN_LIMIT
.rec:   mov     si, text_rec
        call    put_text
        mov     ax, es
        call    put_hex_word
        call    put_blank
        mov     bx, REC_NAME
.name:  mov     al, [es:bx]
        call    put_char
        inc     bx
        cmp     bx, REC_NAME + 8
        jb      .name
        call    put_blank
        mov     al, [es:REC_FLAGS]
        call    put_hex_byte
        mov     ax, [es:REC_NEXT]
        call    put_field
        mov     ax, [es:REC_PREV]
        call    put_field
        call    put_line_end
        call    chain_step
        jc      .memory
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
        mov     ax, [es:1]
        call    put_field
        mov     ax, [es:3]
        call    put_field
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
