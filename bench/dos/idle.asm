; A program waiting for a key at a prompt in text mode, as a DOS program for
; DOSBox to run beside our idle reader (bench/window_vs_dosbox.sh): one line,
; then INT 16h's wait for a key.
; Build: nasm -f bin -o IDLE.COM idle.asm
        org 100h

        mov dx, prompt
        mov ah, 09h
        int 21h
        xor ah, ah
        int 16h
        mov ax, 4C00h
        int 21h

prompt: db 'Press a key to end. $'
