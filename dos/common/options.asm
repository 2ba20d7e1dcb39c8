; Command-line options: "/" and a letter, in either case, anywhere in the text.
;
; The driver defines `option_letters`, its option letters in capitals ended by
; 0; the letter at index i is option bit 1 << i.  OPTION_STOP is the bits of
; the options after which the rest of the line is not examined (0 for none).

; scan_options: DS:SI = command text ended by 0.  AX = the option bits, CF
; clear; CF set when a "/" is followed by anything but an option letter.
scan_options:
        push    bx
        push    cx
        push    si
        push    di
        xor     bx, bx
.next:  lodsb
        test    al, al
        jz      .done
        cmp     al, '/'
        jne     .next
        lodsb
        call    upper_case
        mov     di, option_letters
        mov     cx, 1
.find:  mov     ah, [di]
        test    ah, ah
        jz      .invalid
        cmp     ah, al
        je      .found
        inc     di
        shl     cx, 1
        jmp     .find
.found: or      bx, cx
        test    cx, OPTION_STOP
        jz      .next
.done:  mov     ax, bx
        clc
        jmp     .out
.invalid:
        stc
.out:   pop     di
        pop     si
        pop     cx
        pop     bx
        ret

; upper_case: AL as a capital when it is a Latin small letter.
upper_case:
        cmp     al, 'a'
        jb      .done
        cmp     al, 'z'
        ja      .done
        sub     al, 'a' - 'A'
.done:  ret
