" Vim syntax file for Vorlan: keywords and built-ins in both spellings,
" strings, character constants, numbers and comments.
"
" The Russian words are written in UTF-8. Vim matches syntax against its
" internal encoding, not the file's: with 'encoding' utf-8 (the default)
" a source saved in code page 866 is converted on reading (add cp866 to
" 'fileencodings', or open it with ++enc=cp866) and is coloured by the same
" words as a UTF-8 source. One list therefore serves both kinds of file.
scriptencoding utf-8

if exists("b:current_syntax")
  finish
endif

" Names are letters, digits and '_'; Vim counts Cyrillic letters as word
" characters in a multibyte encoding.
syn iskeyword @,48-57,_

" BEGIN name rows (scripts/name_rows writes this region)
syn keyword vorlanKeyword if если end стоп then то procedure процедура
syn keyword vorlanKeyword else иначе for от return выдать do цикл
syn keyword vorlanKeyword elsif а_если while пока type тип constant всегда
syn keyword vorlanKeyword to до and и or или exit выйти
syn keyword vorlanKeyword function функция global везде by по not не
syn keyword vorlanKeyword include учесть with с without без xor но
syn keyword vorlanType integer целое sequence ряд object объект atom число
syn keyword vorlanBuiltin length длина puts вывести position знакоместо append добавить
syn keyword vorlanBuiltin prepend прибавить print печатать printf печатать_в_формате clear_screen очистить_экран
syn keyword vorlanBuiltin floor целая_часть getc получить_байт gets получить_строку get_key получить_клавишу
syn keyword vorlanBuiltin rand случайные_числа repeat повторить compare сравнить find найти
syn keyword vorlanBuiltin match сопоставить time время command_line командная_строка open открыть
syn keyword vorlanBuiltin close закрыть trace трасса getenv получить_окружение sqrt корень
syn keyword vorlanBuiltin sin синус cos косинус tan тангенс log логарифм
syn keyword vorlanBuiltin system команда_ОС date дата remainder остаток power степень
syn keyword vorlanBuiltin machine_func машинная_функция mf мф machine_proc машинная_процедура mp мп
syn keyword vorlanBuiltin abort прервать peek читать_из_памяти poke записать_в_память call вызвать
syn keyword vorlanBuiltin sprintf печатать_в_ряд arctan арктангенс and_bits И_побитно or_bits ИЛИ_побитно
syn keyword vorlanBuiltin xor_bits НО_побитно not_bits НЕ_побитно pixel точки get_pixel цвет_точек
syn keyword vorlanBuiltin mem_copy копировать_память mem_set заполнить_память c_proc процедура_Си c_func функция_Си
syn keyword vorlanBuiltin routine_id подпрограмма_номер call_proc вызвать_процедуру call_func вызвать_функцию poke4 записать_в_память_4_байта
syn keyword vorlanBuiltin peek4s читать_из_памяти_4_байта_со_знаком peek4u читать_из_памяти_4_байта_без_знака profile профиль equal равно
syn keyword vorlanBuiltin system_exec внешняя_программа platform платформа
syn keyword vorlanOption type_check тип_про проф_оп profile_time проф_вр трассир warning предупр
" END name rows

" Operators first: of two matches at one place the later wins, and "--"
" starts a comment, not a minus.
syn match vorlanOperator "?\|\$\|[-+*/&=<>!]=\=\|\.\."
syn match vorlanComment "--.*$" contains=@Spell
syn match vorlanShebang "\%1l^#!.*$"
syn match vorlanEscape contained "\\[ntr\\\"']"
syn match vorlanEscapeError contained "\\[^ntr\\\"']"
syn region vorlanString start=+"+ skip=+\\\\\|\\"+ end=+"+ end=+$+ oneline contains=vorlanEscape,vorlanEscapeError
syn match vorlanCharacter "'\\[ntr\\\"']'\|'[^\\']'" contains=vorlanEscape
syn match vorlanNumber "\<\d\+\(\.\d\+\)\=\([eE][+-]\=\d\+\)\=\>"
syn match vorlanNumber "\.\d\+\([eE][+-]\=\d\+\)\=\>"
syn match vorlanNumber "#[0-9A-F]\+"

hi def link vorlanComment Comment
hi def link vorlanShebang PreProc
hi def link vorlanKeyword Statement
hi def link vorlanType Type
hi def link vorlanBuiltin Function
hi def link vorlanOption PreProc
hi def link vorlanString String
hi def link vorlanCharacter Character
hi def link vorlanEscape SpecialChar
hi def link vorlanEscapeError Error
hi def link vorlanNumber Number
hi def link vorlanOperator Operator

let b:current_syntax = "vorlan"
