; FAKEREC: another resident program of the record family, for chain tests.
;   FAKEREC name flags    stays resident with a record of that name (at most
;                         8 letters) and flags (hex), appended to the chain
;   FAKEREC /U name       unlinks that record and frees its program
; The record sits at offset RECORD_AT of the program, a paragraph boundary.

        org     0x100
        cpu     8086
        jmp     start

%include "testlib.inc"
%include "install.inc"
%include "chain.asm"
%include "release.asm"

RECORD_AT       equ 0x400
usage:          db 'FAKEREC: name flags | /U name', 13, 10, 0
not_found:      db 'FAKEREC: no such record', 13, 10, 0
removed:        db 'FAKEREC: removed', 13, 10, 0
name:           times 8 db ' '

start:
        mov     si, 0x81
        call    skip_blanks
        cmp     byte [si], '/'
        jne     .install
        add     si, 2
        call    read_record_name
        mov     si, name
        call    chain_find
        jc      .missing
        call    chain_unlink
        mov     ax, es                  ; the program is RECORD_AT / 16
        sub     ax, RECORD_AT / 16      ; paragraphs before its record
        mov     es, ax
        call    free_program
        mov     si, removed
        call    put_text
        xor     al, al
        jmp     exit
.missing:
        mov     si, not_found
        call    put_text
        mov     al, 1
        jmp     exit

.install:
        call    read_record_name
        call    parse_hex
        jc      .usage
        mov     [record + REC_FLAGS], al
        mov     si, name
        mov     di, record + REC_NAME
        mov     cx, 8
        rep     movsb
        mov     ax, cs
        add     ax, RECORD_AT / 16
        call    chain_append
        mov     dx, RECORD_AT / 16 + 1
        mov     ax, 0x3100
        int     0x21
.usage: mov     si, usage
        call    put_text
        mov     al, 2
        jmp     exit

; read_record_name: the word at SI (after blanks) into `name`, blank-padded.
read_record_name:
        call    skip_blanks
        mov     di, name
        mov     cx, 8
.next:  mov     al, [si]
        cmp     al, ' '
        jbe     .done
        mov     [di], al
        inc     si
        inc     di
        loop    .next
.done:  ret

        times   RECORD_AT - 0x100 - ($ - $$) db 0
record: RECORD '', 0
