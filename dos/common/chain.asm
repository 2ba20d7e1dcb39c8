; The chain of installation records: finding, appending and unlinking.
; (The record layout is in install.inc.)

; chain_check: CF clear when ES:0 holds a record.
chain_check:
        cmp     word [es:REC_SIGNATURE], 'QZ'
        jne     .none
        cmp     byte [es:REC_SIGNATURE + 2], 'T'
        jne     .none
        clc
        ret
.none:  stc
        ret

; chain_first: ES = the first record; CF set when vector 66h leads to none.
chain_first:
        push    ax
        push    bx
        mov     ax, 0x3500 + CHAIN_VECTOR
        int     0x21
        pop     bx
        pop     ax
        jmp     chain_check

; chain_step: ES = the record after ES; CF set at the end of the chain (or
; where the next field leads to no record).
chain_step:
        push    ax
        mov     ax, [es:REC_NEXT]
        test    ax, ax
        jz      .end
        mov     es, ax
        pop     ax
        jmp     chain_check
.end:   pop     ax
        stc
        ret

; chain_find: DS:SI = 8-byte name.  ES = the record of that name, CF clear;
; CF set when there is none.
chain_find:
        push    cx
        push    di
        call    chain_first
        jc      .done
        mov     cx, CHAIN_LIMIT
.compare:
        push    cx
        push    si
        mov     di, REC_NAME
        mov     cx, 8
        repe    cmpsb
        pop     si
        pop     cx
        je      .done                   ; CF clear from the equal compare
        call    chain_step
        jc      .done
        loop    .compare
        stc
.done:  pop     di
        pop     cx
        ret

; chain_append: AX = segment of a filled record.  Links it after the last
; record, or makes it the first when there is no chain.
chain_append:
        push    cx
        push    dx
        push    es
        mov     dx, ax                  ; DX = the new record
        xor     cx, cx                  ; CX = its previous record
        call    chain_first
        jc      .link
        mov     cx, CHAIN_LIMIT
.last:  mov     ax, es
        call    chain_step
        jc      .found
        loop    .last
.found: mov     es, ax                  ; the last record
        mov     [es:REC_NEXT], dx
        mov     cx, ax
.link:  mov     es, dx
        mov     word [es:REC_NEXT], 0
        mov     [es:REC_PREV], cx
        test    cx, cx
        jnz     .done
        mov     ax, dx
        call    chain_set_first
.done:  pop     es
        pop     dx
        pop     cx
        ret

; chain_set_first: points vector 66h at segment AX, offset 0.
chain_set_first:
        push    dx
        push    ds
        mov     ds, ax
        xor     dx, dx
        mov     ax, 0x2500 + CHAIN_VECTOR
        int     0x21
        pop     ds
        pop     dx
        ret

; chain_unlink: ES = a linked record.  Its neighbours are joined; when it was
; the first, vector 66h moves to the next record (0:0 when none is left).
chain_unlink:
        push    ax
        push    bx
        push    ds
        mov     ax, [es:REC_NEXT]
        mov     bx, [es:REC_PREV]
        test    bx, bx
        jz      .first
        mov     ds, bx
        mov     [REC_NEXT], ax
        jmp     .next
.first: call    chain_set_first
        mov     ax, [es:REC_NEXT]
.next:  test    ax, ax
        jz      .done
        mov     ds, ax
        mov     [REC_PREV], bx
.done:  pop     ds
        pop     bx
        pop     ax
        ret
