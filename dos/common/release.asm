; Giving a removed copy's memory back to DOS.

; release_resident: ES = the record of a stealth or TSR copy.  Unlinks it and
; frees its memory: the stealth block, or the TSR program's environment and
; program segment (its prefix lies 16 paragraphs before the record).
release_resident:
        call    chain_unlink
        mov     al, [es:REC_FLAGS]
        and     al, REC_MODE
        cmp     al, MODE_TSR << 6 & REC_MODE
        jne     .free
        mov     ax, es
        sub     ax, PSP_PARAS
        mov     es, ax
        jmp     free_program
.free:  mov     ah, 0x49
        int     0x21
        ret

; free_program: ES = a resident program's segment prefix.  Frees its
; environment, then the program.
free_program:
        push    es
        mov     es, [es:0x2C]
        mov     ah, 0x49
        int     0x21
        pop     es
        mov     ah, 0x49
        int     0x21
        ret
