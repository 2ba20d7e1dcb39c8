; Molvex: a resident Cyrillic screen-font driver for EGA and VGA.
;
; It keeps its own 8x8, 8x14 and 8x16 fonts of the Russian alternative code
; page in memory and hooks the video BIOS interrupt (10h): after every mode
; set it loads the own font of the mode's character height into the
; character generator (text modes) or installs it as the graphics characters
; (graphics modes), and every request for a ROM font is answered with the own
; font instead.  The one image runs as a program that hides its resident part
; at the top of memory (the default), as a TSR program (/N), or as a character
; device driver (DEVICE= line).
;
; Image layout: resident data (from the device header at 0), resident code
; from 0x50, the five glyph tables from 0x420; then the installation data
; and code, not kept.  Only the chosen fonts stay resident, packed from
; paragraph 0x42 on in the order 8x8, 8x14, 8x16.

        cpu     8086
%include "install.inc"

FONTS_PARA      equ 0x42                ; first paragraph of the resident fonts
RECORD_PARAS    equ 2                   ; installation record and font record
MODE_COUNT      equ 0x14                ; video modes 00h-13h have a class

; The font record, the paragraph after the installation record: two zero
; words, then the segment of each resident glyph table (0: not loaded).
FREC_GLYPHS     equ 4

; Font indexes: bit i of the font choice, word i of the glyph segments.
FONT_8X8        equ 0
FONT_8X14       equ 1
FONT_8X16       equ 2

        MZ_BEGIN

; ---- resident data -------------------------------------------------------
        DEVICE_HEADER 'Molvex'
        AT_OFFSET 0x16
        times   0x20 - ($ - $$) db 0
; Each word: the segment of the font record when that font is resident, else
; 0.  The glyph table of font word W is word W - (font_words - FREC_GLYPHS)
; of the font record.
font_words:
font_8x8:       dw 0
font_8x14:      dw 0
font_8x16:      dw 0
        AT_OFFSET 0x26
; What a mode set does after the BIOS, for the modes 00h-13h (bit 7 clear).
CLASS_TEXT      equ 0                   ; the own font of the character height
CLASS_8X8       equ 1                   ; 8x8 graphics characters, 25 rows
CLASS_8X14      equ 2                   ; 8x14 graphics characters, 25 rows
CLASS_8X16      equ 3                   ; 8x16 graphics characters, 30 rows
CLASS_NONE      equ 4
mode_classes:
        db      CLASS_TEXT, CLASS_TEXT, CLASS_TEXT, CLASS_TEXT          ; 00-03
        db      CLASS_8X8, CLASS_8X8, CLASS_8X8                         ; 04-06
        db      CLASS_TEXT                                              ; 07
        db      CLASS_NONE, CLASS_NONE, CLASS_NONE, CLASS_NONE, CLASS_NONE ; 08-0C
        db      CLASS_8X8, CLASS_8X8                                    ; 0D-0E
        db      CLASS_8X14, CLASS_8X14                                  ; 0F-10
        db      CLASS_8X16, CLASS_8X16                                  ; 11-12
        db      CLASS_8X8                                               ; 13
        AT_OFFSET 0x3A
alternate_glyphs: db 0                  ; the 9-dot alternate glyphs: none
        AT_OFFSET 0x3B
previous_int10: dd 0
        AT_OFFSET 0x3F
work_word:      dw 0                    ; the caller's BX while the handler
                                        ; classifies a request (interrupts off)
        AT_OFFSET 0x41
saved_graphics: dd 0                    ; vector 1Fh found at installation

; ---- resident code -------------------------------------------------------
        times   0x50 - ($ - $$) db 0        ; the resident code starts at paragraph 5
        DEVICE_ENTRIES

; The requests the handler serves.  A request is looked up by its key: for
; function 11h its subfunction (AL), for 1130h 30h + BH, for a mode set
; KEY_MODE + the mode's class.  An entry is served only when its font is
; resident (a font word of 0: when any font is).
KEY_MODE        equ 0xF0
E_KEY           equ 0                   ; byte
E_HEIGHT        equ 1                   ; byte: character height
E_EXTRA         equ 2                   ; byte: rows specifier / offset / 100h
E_FONT          equ 4                   ; word: offset of the font word
E_ACTION        equ 6                   ; word: the service routine
ENTRY_BYTES     equ 8

%macro REQUEST 5                        ; key, height, extra, font word, action
        db      %1, %2, %3, 0
        dw      %4, %5
%endmacro

requests:
        REQUEST KEY_MODE + CLASS_TEXT, 0, 0, 0, serve_text_mode
        REQUEST KEY_MODE + CLASS_8X8, 8, 2, font_8x8, serve_graphics_mode
        REQUEST KEY_MODE + CLASS_8X14, 14, 2, font_8x14, serve_graphics_mode
        REQUEST KEY_MODE + CLASS_8X16, 16, 0, font_8x16, serve_graphics_mode
        REQUEST 0x01, 14, 0, font_8x14, serve_load              ; ROM fonts
        REQUEST 0x02, 8, 0, font_8x8, serve_load
        REQUEST 0x04, 16, 0, font_8x16, serve_load
        REQUEST 0x11, 14, 0, font_8x14, serve_load              ; with rows
        REQUEST 0x12, 8, 0, font_8x8, serve_load                ; recalculated
        REQUEST 0x14, 16, 0, font_8x16, serve_load
        REQUEST 0x22, 14, 0, font_8x14, serve_graphics          ; graphics
        REQUEST 0x23, 8, 0, font_8x8, serve_graphics            ; characters
        REQUEST 0x24, 16, 0, font_8x16, serve_graphics
        REQUEST 0x32, 14, 0, font_8x14, serve_pointer           ; pointers
        REQUEST 0x33, 8, 0, font_8x8, serve_pointer
        REQUEST 0x34, 8, 4, font_8x8, serve_pointer             ; codes 128-255
        REQUEST 0x36, 16, 0, font_8x16, serve_pointer
        REQUEST 0x35, 14, 0, font_8x14, serve_alternate         ; 9x14
        REQUEST 0x37, 16, 0, font_8x16, serve_alternate         ; 9x16
        db      0

; Video interrupt.  A request that is not served here, or whose font is not
; resident, goes to the previous handler with the caller's registers and
; stack.  Deciding that needs one register: the caller's BX waits in the work
; word, with interrupts off so that no nested video call can overwrite it.
video_interrupt:
        cli
        mov     [cs:work_word], bx
        call    classify
        test    bx, bx
        jz      .pass
        push    bx                      ; the entry, for the service
        mov     bx, [cs:work_word]
        sti
        jmp     serve
.pass:  mov     bx, [cs:work_word]
        jmp     far [cs:previous_int10]

; classify: AX = the request, the caller's BH in the work word.  BX = its
; entry in `requests`, or 0 when the request goes to the previous handler.
classify:
        push    ax
        push    si
        test    ah, ah
        jz      .mode
        cmp     ah, 0x11
        jne     .none
        cmp     al, 0x30                ; the subfunctions served are below
        jb      .search                 ; 30h, apart from 1130h (the other
        jne     .none                   ; keys must not be reached from AL)
        mov     al, [cs:work_word + 1]  ; 1130h: the key is 30h + BH
        cmp     al, 7
        ja      .none
        add     al, 0x30
        jmp     .search
.mode:  and     al, 0x7F                ; without the keep-memory flag
        cmp     al, MODE_COUNT
        jae     .none
        mov     bl, al
        xor     bh, bh
        mov     al, [cs:mode_classes + bx]
        add     al, KEY_MODE
.search:
        mov     bx, requests
.next:  cmp     byte [cs:bx + E_KEY], 0
        je      .none
        cmp     al, [cs:bx + E_KEY]
        je      .found
        add     bx, ENTRY_BYTES
        jmp     .next
.found: mov     si, [cs:bx + E_FONT]
        test    si, si
        jz      .any
        cmp     word [cs:si], 0
        jne     .done
        jmp     .none
.any:   mov     si, [cs:font_8x8]       ; a text mode: served when any font
        or      si, [cs:font_8x14]      ; is resident
        or      si, [cs:font_8x16]
        jnz     .done
.none:  xor     bx, bx
.done:  pop     si
        pop     ax
        ret

; The served requests.  The caller's registers are saved in a frame (F_*,
; from BP) and restored on return; the 1130h services write their results
; into it.  The service routine gets DS = CS, SI = its entry, BP = the frame.
F_AX            equ 0
F_BX            equ 2
F_CX            equ 4
F_DX            equ 6
F_SI            equ 8
F_DI            equ 10
F_BP            equ 12
F_ES            equ 14
F_DS            equ 16
F_ENTRY         equ 18

serve:
        push    ds
        push    es
        push    bp
        push    di
        push    si
        push    dx
        push    cx
        push    bx
        push    ax
        mov     bp, sp
        push    cs
        pop     ds
        mov     si, [bp + F_ENTRY]
        call    [si + E_ACTION]
        pop     ax
        pop     bx
        pop     cx
        pop     dx
        pop     si
        pop     di
        pop     bp
        pop     es
        pop     ds
        add     sp, 2                   ; the entry
        iret

; bios: the previous handler, called with the registers as they are.  Never
; through int 10h: the handler's own requests must not reach it again.
bios:
        pushf
        call    far [cs:previous_int10]
        ret

; bios_as_caller: the previous handler with the caller's registers from the
; frame at BP.  Returns its CX and DX, with BP = the frame, DS = CS, SI = the
; entry.
bios_as_caller:
        push    bp
        mov     ax, [bp + F_AX]
        mov     bx, [bp + F_BX]
        mov     cx, [bp + F_CX]
        mov     dx, [bp + F_DX]
        mov     si, [bp + F_SI]
        mov     di, [bp + F_DI]
        mov     es, [bp + F_ES]
        mov     ds, [bp + F_DS]
        mov     bp, [bp + F_BP]
        call    bios
        pop     bp
        push    cs
        pop     ds
        mov     si, [bp + F_ENTRY]
        ret

; glyphs: BX = the offset of a resident font's word.  ES = its glyph table.
glyphs:
        mov     es, [bx]
        mov     es, [es:bx - (font_words - FREC_GLYPHS)]
        ret

; Mode set, text mode: the BIOS sets the mode with its font, then the own
; font of the mode's character height goes into character block 0.
serve_text_mode:
        call    bios_as_caller
        mov     ax, 0x1130              ; character height
        xor     bh, bh
        call    bios
        mov     bx, font_8x8
        cmp     cx, 8
        je      .height
        mov     bx, font_8x14
        cmp     cx, 14
        je      .height
        mov     bx, font_8x16
        cmp     cx, 16
        jne     .done
.height:
        cmp     word [bx], 0
        je      .done
        call    glyphs
        mov     bh, cl
        xor     bl, bl                  ; block 0
        mov     ax, 0x1100
        mov     cx, 256
        xor     dx, dx
        xor     bp, bp
        call    bios
.done:  ret

; Mode set, graphics mode: the BIOS sets the mode, then the own font becomes
; the graphics characters with the class's number of rows.
serve_graphics_mode:
        call    bios_as_caller
        mov     bx, [si + E_FONT]
        call    glyphs
        mov     ax, 0x1121
        mov     cl, [si + E_HEIGHT]
        xor     ch, ch
        mov     bl, [si + E_EXTRA]      ; rows specifier: 2 = 25, 0 = DL
        mov     dl, 30
        xor     bp, bp
        jmp     bios

; 1101h, 1102h, 1104h and 1111h, 1112h, 1114h: the own font of that height
; into the caller's character block (1100h, or 1110h with the rows
; recalculated).
serve_load:
        mov     bx, [si + E_FONT]
        call    glyphs
        mov     ax, [bp + F_AX]
        and     al, 0x10
        mov     ah, 0x11
        mov     bl, [bp + F_BX]         ; block
        mov     bh, [si + E_HEIGHT]
        mov     cx, 256
        xor     dx, dx
        xor     bp, bp
        jmp     bios

; 1122h, 1123h, 1124h: the own font as the graphics characters, with the
; caller's row specifier (BL, DL; BH and DH go along unchanged).
serve_graphics:
        mov     bx, [si + E_FONT]
        call    glyphs
        mov     ax, 0x1121
        mov     cl, [si + E_HEIGHT]
        xor     ch, ch
        mov     bx, [bp + F_BX]
        mov     dx, [bp + F_DX]
        xor     bp, bp
        jmp     bios

; 1130h, BH = 2, 3, 4, 6: the BIOS answers (CX, DL), ES:BP becomes the own
; table (for BH = 4 its codes 128-255).
serve_pointer:
        call    bios_as_caller
        call    results
        mov     bx, [si + E_FONT]
        call    glyphs
        mov     [bp + F_ES], es
        mov     ah, [si + E_EXTRA]
        xor     al, al
        mov     [bp + F_BP], ax
        ret

; 1130h, BH = 5, 7: the BIOS answers, ES:BP becomes the resident table of
; alternate glyphs, which is empty.
serve_alternate:
        call    bios_as_caller
        call    results
        mov     [bp + F_ES], cs
        mov     word [bp + F_BP], alternate_glyphs
        ret

; results: the BIOS's CX and DX become the caller's.
results:
        mov     [bp + F_CX], cx
        mov     [bp + F_DX], dx
        ret

resident_code_end:
%if resident_code_end - image_start > FONTS_PARA * 16
%error "the resident code runs into the fonts"
%endif

; ---- glyph tables --------------------------------------------------------
        times   FONTS_PARA * 16 - ($ - $$) db 0
        AT_OFFSET FONTS_PARA * 16
glyphs_8x8:      incbin "glyphs/font8x8.bin"
glyphs_8x14:     incbin "glyphs/font8x14.bin"
glyphs_8x14_alt: incbin "glyphs/font8x14alt.bin"
glyphs_8x16:     incbin "glyphs/font8x16.bin"
glyphs_8x16_alt: incbin "glyphs/font8x16alt.bin"
glyphs_end:
%if glyphs_end - glyphs_8x8 != 2048 + 2 * 3584 + 2 * 4096
%error "a glyph table has the wrong size"
%endif

; ---- installation data ---------------------------------------------------
install_record: RECORD 'Molvex', 1

MESSAGE msg_uninstalled,   'Molvex uninstalled'
MESSAGE msg_not_installed, 'Molvex is not installed; /U failed'
MESSAGE msg_already,       'Molvex is already installed'
MESSAGE msg_versions,      'This and currently installed versions of Molvex are different'
MESSAGE msg_device,        'Device driver cannot be uninstalled; /U failed'
MESSAGE msg_invalid,       'Invalid command line'
MESSAGE msg_memory,        'Insufficient memory'

option_letters: db 'NU', 0
OPT_N           equ 1 << 0
OPT_U           equ 1 << 1
OPTION_STOP     equ OPT_U               ; the line after /U is not examined

        MAKER_LINES
text_version:   db '       Cyrillic screen driver Molvex version 2.4       ', 0
text_empty:     db 0
text_fonts:     db ' Fonts loaded:', 0
text_font_names:
                db ' 8x8', 0, 0
                db ' 8x14', 0
                db ' 8x16', 0
FONT_NAME_BYTES equ 6
text_installed: db ' Molvex installed as a ', 0
text_stealth:   db 'stealth program', 0
text_tsr:       db 'TSR program    ', 0
text_device:    db 'device driver  ', 0

; The fonts: bit i of each choice is font i (8x8, 8x14, 8x16).
font_choice:    db 7                    ; loaded
alt_choice:     db 0                    ; in the alternative design
font_paras:     dw 0x80, 0xE0, 0x100
font_standard:  dw glyphs_8x8, glyphs_8x14, glyphs_8x16
font_alternative: dw glyphs_8x8, glyphs_8x14_alt, glyphs_8x16_alt
font_record:    dw 0, 0                 ; copied to the paragraph after the
font_segments:  dw 0, 0, 0              ; installation record
                dw 0, 0, 0

%define HOOKED_VECTORS 0x10, video_interrupt
        INSTALL_DATA

; ---- installation code ---------------------------------------------------
%include "installer.asm"

; The font word: the first word of the line, unless it is an option, with
; one letter per font: L standard design, M alternative design, N none.
; Only its first three letters are examined.
driver_parse:
        mov     si, cmd_text
.blank: lodsb
        cmp     al, ' '
        je      .blank
        cmp     al, 9
        je      .blank
        test    al, al
        jz      .size
        cmp     al, '/'
        je      .size
        dec     si
        xor     bx, bx                  ; BL loaded, BH alternative
        mov     dl, 1
        mov     cx, 3
.letter:
        lodsb
        call    upper_case
        cmp     al, 'N'
        je      .skip
        cmp     al, 'L'
        je      .load
        cmp     al, 'M'
        jne     .invalid
        or      bh, dl
.load:  or      bl, dl
.skip:  shl     dl, 1
        loop    .letter
        mov     [font_choice], bl
        mov     [alt_choice], bh
.size:  mov     ax, FONTS_PARA
        mov     bl, [font_choice]
        xor     si, si
.font:  shr     bl, 1
        jnc     .next
        add     ax, [font_paras + si]
.next:  add     si, 2
        cmp     si, 6
        jb      .font
        mov     [resident_paras], ax
        clc
        ret
.invalid:
        stc
        ret

; Makes the resident part: the font words, the saved video vector and
; graphics-character pointer, the chosen glyph tables packed from paragraph
; 0x42, the resident data and code (stealth program), and the font record.
; For a TSR program or a device driver the fonts move down within the image
; itself: each one's place lies below its source, so a forward copy, in the
; order of the fonts, never overwrites glyphs still to be copied.  The
; device driver's records follow the fonts, over glyphs copied already.
driver_copy:
        mov     dx, [record_segment]
        inc     dx                      ; DX = the font record
        mov     ax, [resident_segment]  ; AX = the next glyph table
        add     ax, FONTS_PARA
        xor     bx, bx                  ; BX = font index * 2
.font:  mov     cl, bl
        shr     cl, 1
        mov     ch, 1
        shl     ch, cl                  ; CH = the font's bit
        mov     word [font_words + bx], 0
        mov     word [font_segments + bx], 0
        test    [font_choice], ch
        jz      .next
        mov     [font_words + bx], dx
        mov     [font_segments + bx], ax
        mov     si, [font_standard + bx]
        test    [alt_choice], ch
        jz      .copy
        mov     si, [font_alternative + bx]
.copy:  mov     es, ax
        xor     di, di
        mov     cx, [font_paras + bx]
        add     ax, cx
        shl     cx, 1
        shl     cx, 1
        shl     cx, 1                   ; CX = words
        rep     movsw
.next:  add     bx, 2
        cmp     bx, 6
        jb      .font

        push    ds
        pop     es
        mov     ax, 0x3510
        int     0x21
        mov     [previous_int10], bx
        mov     [previous_int10 + 2], es
        mov     ax, 0x1130              ; BH = 0: the graphics characters
        xor     bh, bh                  ; of codes 128-255 (vector 1Fh)
        int     0x10
        mov     [saved_graphics], bp
        mov     [saved_graphics + 2], es
        push    ds
        pop     es

        cmp     byte [install_mode], MODE_STEALTH
        jne     .record
        mov     es, [resident_segment]
        mov     si, font_words
        mov     di, si
        mov     cx, FONTS_PARA * 16 - font_words
        rep     movsb
.record:
        mov     ax, [record_segment]
        inc     ax
        mov     es, ax
        mov     si, font_record
        xor     di, di
        mov     cx, 16
        rep     movsb
        push    ds
        pop     es
        ret

; Points vector 10h at the resident handler, sets the current mode again
; through it (the screen is cleared and shows the own font) and makes the
; 8x8 table's codes 128-255, as the handler answers for them, the graphics
; characters of vector 1Fh.
driver_hook:
        push    ds
        mov     ds, [resident_segment]
        mov     dx, video_interrupt
        mov     ax, 0x2510
        int     0x21
        pop     ds
        call    set_mode_again
        mov     ax, 0x1130
        mov     bh, 4
        int     0x10
        mov     ax, 0x1120
        int     0x10
        push    ds
        pop     es
        ret

; set_mode_again: sets the current video mode once more, clearing the screen.
set_mode_again:
        mov     ah, 0x0F
        int     0x10
        and     al, 0x7F                ; not the keep-memory flag of the last set
        xor     ah, ah
        int     0x10
        ret

; ES = the installed copy's record, at the start of its resident part: vector
; 10h and the graphics characters go back to what they were before it.
driver_unhook:
        push    ds
        push    es
        lds     dx, [es:previous_int10]
        mov     ax, 0x2510
        int     0x21
        pop     es
        push    es
        les     bp, [es:saved_graphics]
        mov     ax, 0x1120
        int     0x10
        pop     es
        pop     ds
        ret

; After removal the mode is set again so that the BIOS font returns.
driver_removed:
        call    set_mode_again
        push    ds
        pop     es
        ret

driver_banner:
        call    box_maker
        mov     si, text_version
        call    box_line
        mov     si, text_empty
        call    box_line
        ; " Fonts loaded:" and the fonts; the right border is written at its
        ; column after moving the cursor there.
        call    box_begin
        mov     si, text_fonts
        call    box_text
        mov     bl, [font_choice]
        mov     si, text_font_names
.font:  test    bl, 1
        jz      .next
        push    si
        call    box_text
        pop     si
.next:  add     si, FONT_NAME_BYTES
        shr     bl, 1
        cmp     si, text_font_names + 3 * FONT_NAME_BYTES
        jb      .font
        mov     al, '$'
        stosb
        mov     dx, box_buffer
        call    print
        mov     ah, 0x0F                ; BH = the active page
        int     0x10
        mov     ah, 0x03                ; DH = the cursor's row
        int     0x10
        mov     ah, 0x02
        mov     dl, BOX_INNER + 1
        int     0x10
        mov     di, box_buffer
        mov     al, 0xBA
        stosb
        call    box_finish
        jmp     box_close

        MZ_END
