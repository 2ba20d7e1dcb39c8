" Vorlan sources: main files end in .vnw, included files often in .vn.
autocmd BufNewFile,BufRead *.vnw,*.vn setfiletype vorlan
