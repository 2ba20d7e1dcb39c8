; Memory for a resident part that no program list shows.
;
; Every free block is taken (the largest one DOS has, again and again, until
; none is left); the one with the highest segment is cut to exactly the size
; needed, and everything else is given back.  The block then sits at the top
; of memory and gets DOS (8) as its owner, so it outlives the installer and
; belongs to no program.
;
; The installation data holds `block_list` (STEALTH_BLOCKS pairs of words:
; segment, paragraphs).

; stealth_alloc: BX = paragraphs needed.  AX = the block, CF clear; CF set
; when no block is large enough (every block taken is given back).
stealth_alloc:
        push    bx
        push    cx
        push    dx
        push    si
        push    es
        mov     dx, bx                  ; DX = paragraphs needed
        mov     si, block_list
        xor     cx, cx
.take:  cmp     cx, STEALTH_BLOCKS
        jae     .choose
        mov     bx, 0xFFFF
        mov     ah, 0x48
        int     0x21                    ; fails, BX = the largest free block
        jnc     .have                   ; (1 MiB free: it cannot, but keep it)
        test    bx, bx
        jz      .choose
        mov     ah, 0x48
        int     0x21
        jc      .choose
.have:  mov     [si], ax
        mov     [si + 2], bx
        add     si, 4
        inc     cx
        jmp     .take

.choose:                                ; CX blocks in the list, a taken one
        call    stealth_highest         ; has segment 0
        jc      .none
        mov     ax, [si]
        mov     bx, [si + 2]
        cmp     bx, dx
        je      .chosen
        jb      .drop
        ; Larger: shrink it and take exactly the needed size from the tail
        ; just released, the only free memory left.
        mov     es, ax
        sub     bx, dx
        dec     bx                      ; one paragraph for the new block's header
        mov     ah, 0x4A
        int     0x21
        jc      .drop
        mov     bx, dx
        mov     ah, 0x48
        int     0x21
        jnc     .cut
.drop:  push    es                      ; too small: give it back, choose again
        mov     es, [si]
        mov     ah, 0x49
        int     0x21
        pop     es
        mov     word [si], 0
        jmp     .choose
.chosen:
        mov     word [si], 0            ; exact: it leaves the list
.cut:   call    stealth_free_all
        mov     bx, ax
        dec     bx
        mov     es, bx
        mov     word [es:1], 8          ; owner: DOS
        clc
        jmp     .out
.none:  stc
.out:   pop     es
        pop     si
        pop     dx
        pop     cx
        pop     bx
        ret

; stealth_highest: SI = the entry with the highest segment among the CX
; entries of block_list; CF set when every entry is empty.
stealth_highest:
        push    bx
        push    cx
        push    di
        mov     di, block_list
        xor     bx, bx                  ; highest segment so far
        stc
        jcxz    .done
.scan:  mov     ax, [di]
        cmp     ax, bx
        jbe     .skip
        mov     bx, ax
        mov     si, di
.skip:  add     di, 4
        loop    .scan
        cmp     bx, 1                   ; CF set when none was found
.done:  pop     di
        pop     cx
        pop     bx
        ret

; stealth_free_all: gives back every block left in the CX entries of
; block_list.  AX is kept.
stealth_free_all:
        push    ax
        push    cx
        push    si
        push    es
        mov     si, block_list
        jcxz    .done
.next:  mov     ax, [si]
        test    ax, ax
        jz      .skip
        mov     es, ax
        mov     ah, 0x49
        int     0x21
.skip:  add     si, 4
        loop    .next
.done:  pop     es
        pop     si
        pop     cx
        pop     ax
        ret
