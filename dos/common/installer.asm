; The installer both drivers share: command line, search for an installed
; copy, memory for the resident part, the installation record, and removal.
; It runs once, either as a program (`program_entry`, the image's start
; address) or from the device driver's initialisation request
; (`device_init`).  See install.inc for what the driver supplies.

%include "chain.asm"
%include "options.asm"
%include "stealth.asm"
%include "output.asm"
%include "release.asm"

; Entered by DOS with DS = ES = the program segment prefix.
program_entry:
        mov     ax, es
        push    cs
        pop     ds
        mov     [psp_segment], ax
        mov     si, 0x81                ; the command tail, CR-ended
        mov     cx, CMD_TEXT_BYTES - 1
        push    es
        pop     ds
        push    cs
        pop     es
        call    copy_line
        push    cs
        pop     ds
        call    install_main
        test    dx, dx
        jz      .exit
        add     dx, PSP_PARAS           ; TSR: keep the prefix and the resident part
        mov     ah, 0x31
        int     0x21
.exit:  mov     ah, 0x4C
        int     0x21

; Called from the device interrupt entry with DS:BX = the initialisation
; request; every register is kept.  The command line is the text after the
; first blank that follows the driver's file name.
device_init:
        push    ax
        push    cx
        push    dx
        push    si
        push    di
        push    bp
        push    ds
        push    es
        mov     ax, 0x9090              ; the installer is not resident: remove
        mov     [cs:device_init_call], ax      ; its call
        mov     [cs:device_init_call + 1], ax
        push    ds
        push    bx
        lds     si, [bx + REQ_LINE]
        push    cs
        pop     es
.name:  lodsb                           ; skip blanks, then the file name
        cmp     al, ' '
        je      .name
        cmp     al, 9
        je      .name
.file:  cmp     al, ' '
        je      .args
        cmp     al, 9
        je      .args
        call    line_end
        je      .none
        lodsb
        jmp     .file
.none:  dec     si                      ; empty command line
.args:  mov     cx, CMD_TEXT_BYTES - 1
        call    copy_line
        push    cs
        pop     ds
        mov     byte [install_mode], MODE_DEVICE
        call    install_main
        pop     bx
        pop     ds
        mov     byte [bx + REQ_UNITS], 0
        mov     word [bx + REQ_BREAK], 0
        mov     ax, cs
        add     ax, dx                  ; nothing kept: the break is at the start
        mov     [bx + REQ_BREAK + 2], ax
        pop     es
        pop     ds
        pop     bp
        pop     di
        pop     si
        pop     dx
        pop     cx
        pop     ax
        ret

; copy_line: copies the text at DS:SI up to its CR, LF or 0 (at most CX
; bytes) to ES:cmd_text, ended by 0.
copy_line:
        mov     di, cmd_text
        jcxz    .end
.copy:  lodsb
        call    line_end
        je      .end
        stosb
        loop    .copy
.end:   mov     byte [es:di], 0
        ret

; line_end: ZF set when AL ends a line (CR, LF or 0).
line_end:
        cmp     al, 13
        je      .done
        cmp     al, 10
        je      .done
        cmp     al, 0
.done:  ret

; install_main: DS = ES = the installer's segment.  Returns AL = the exit
; code and DX = the paragraphs to keep from the image's segment (0: none).
install_main:
        cld
        mov     si, cmd_text
        call    scan_options
        jc      .invalid
        mov     [options], ax
        call    driver_parse
        jc      .invalid
        test    word [options], OPT_U
        jnz     remove_copy
        cmp     byte [install_mode], MODE_DEVICE
        je      .search
        test    word [options], OPT_N
        jz      .shrink
        mov     byte [install_mode], MODE_TSR
.shrink:
        mov     es, [psp_segment]       ; keep only the prefix, image and stack
        mov     bx, PSP_PARAS + mz_image_paragraphs + MZ_STACK_BYTES / 16
        mov     ah, 0x4A
        int     0x21
        push    ds
        pop     es
.search:
        mov     si, install_record + REC_NAME
        call    chain_find
        jc      .memory
        mov     dx, msg_already
        mov     al, [es:REC_FLAGS]
        and     al, REC_VERSION
        cmp     al, [install_record + REC_FLAGS]
        je      .fail
        mov     dx, msg_versions
        jmp     .fail

.memory:
        mov     ax, cs
        mov     [resident_segment], ax
        mov     [record_segment], ax
        mov     bl, [install_mode]
        cmp     bl, MODE_TSR
        je      .place
        cmp     bl, MODE_DEVICE
        je      .device
        mov     bx, [resident_paras]
        call    stealth_alloc
        mov     dx, msg_memory
        jc      .fail
        mov     [resident_segment], ax
        mov     [record_segment], ax
        jmp     .place
.device:
        add     ax, [resident_paras]    ; the record follows the resident part,
        mov     [record_segment], ax    ; the device header must stay
.place:
        push    ds
        pop     es
        call    driver_copy
        mov     al, [install_mode]      ; the record at its final place
        and     al, 3
        mov     cl, 6
        shl     al, cl
        or      [install_record + REC_FLAGS], al
        mov     es, [record_segment]
        mov     si, install_record
        xor     di, di
        mov     cx, 16
        rep     movsb
        mov     ax, es
        call    chain_append
        push    ds
        pop     es
        call    driver_hook
        call    driver_banner
        xor     dx, dx                  ; stealth: nothing kept with the program
        mov     al, [install_mode]
        cmp     al, MODE_STEALTH
        je      .done
        mov     dx, [resident_paras]
        cmp     al, MODE_TSR
        je      .done
        add     dx, RECORD_PARAS
.done:  xor     al, al
        ret

.invalid:
        mov     dx, msg_invalid
.fail:  push    ds
        pop     es
        call    print
        mov     al, 1
        xor     dx, dx
        ret

; /U: finds the installed copy and removes it.
remove_copy:
        mov     si, install_record + REC_NAME
        call    chain_find
        mov     dx, msg_not_installed
        jc      .fail
        mov     al, [es:REC_FLAGS]
        mov     ah, al
        and     al, REC_VERSION
        cmp     al, [install_record + REC_FLAGS]
        mov     dx, msg_versions
        jne     .fail
        and     ah, REC_MODE
        cmp     ah, MODE_DEVICE << 6
        mov     dx, msg_device
        je      .fail
        call    still_hooked
        mov     dx, msg_taken_over
        jc      .fail
        call    driver_unhook
        call    release_resident
        push    ds
        pop     es
        call    driver_removed
        mov     dx, msg_uninstalled
        call    print
        xor     ax, ax
        xor     dx, dx
        ret
.fail:  jmp     install_main.fail

; still_hooked: ES = an installed copy's record.  CF set when one of the
; hooked_vectors no longer leads to its handler in that copy.
still_hooked:
        push    es
        mov     dx, es
        mov     si, hooked_vectors
.next:  lodsb
        test    al, al
        jz      .done                   ; CF clear from the test
        mov     ah, 0x35
        int     0x21
        mov     ax, es
        cmp     ax, dx
        jne     .taken
        lodsw
        cmp     bx, ax
        je      .next
.taken: stc
.done:  pop     es
        ret
