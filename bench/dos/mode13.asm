; A frame of the intro's main loop, as a DOS program for DOSBox to run beside
; our window (bench/window_vs_dosbox.sh) and js-dos beside our page
; (bench/web_vs_emulator.sh): in mode 13h, every frame waits for
; the vertical retrace (port 3DAh), rotates nine DAC entries (read through
; 3C7h/3C9h, written back one place on through 3C8h/3C9h), and copies a band
; of 36 rows x 320 (11 520 bytes) to A000h, until a key.
; Build: nasm -f bin -o MODE13.COM mode13.asm
        cpu 186
        org 100h

BAND_ROW    equ 80              ; the band's top row on the screen
BAND_BYTES  equ 36 * 320
FIRST_ENTRY equ 92              ; the nine entries rotated: 92-100, hues of
ENTRIES     equ 9               ; the VGA's default palette

start:
        cld
        mov ax, 0013h
        int 10h
        ; The picture: each pixel the low byte of its offset, so the rotated
        ; entries show in every row.
        mov ax, 0A000h
        mov es, ax
        xor di, di
        mov cx, 64000
.picture:
        mov ax, di
        stosb
        loop .picture
        ; The band's source: eight bytes more than a band, its start moved on
        ; a byte a frame so the copied pixels change.
        push es
        push ds
        pop es
        mov di, band
        mov cx, BAND_BYTES + 8
        xor al, al
.source:
        stosb
        add al, 7
        loop .source
        pop es

frame:
        ; The start of the next vertical retrace.
        mov dx, 3DAh
.in_retrace:
        in al, dx
        test al, 8
        jnz .in_retrace
.before_retrace:
        in al, dx
        test al, 8
        jz .before_retrace

        ; The nine entries read...
        mov dx, 3C7h
        mov al, FIRST_ENTRY
        out dx, al
        mov dx, 3C9h
        mov bx, dac
        mov cx, ENTRIES * 3
.read:
        in al, dx
        mov [bx], al
        inc bx
        loop .read
        ; ...and written back one entry on: entry n takes n + 1's colour, the
        ; last the first's.
        mov dx, 3C8h
        mov al, FIRST_ENTRY
        out dx, al
        inc dx
        mov si, dac + 3
        mov cx, (ENTRIES - 1) * 3
        rep outsb
        mov si, dac
        mov cx, 3
        rep outsb

        ; The band, from a byte further on in its source each frame.
        mov si, [count]
        and si, 7
        add si, band
        inc word [count]
        mov di, BAND_ROW * 320
        mov cx, BAND_BYTES / 2
        rep movsw

        ; A key ends it.
        mov ah, 01h
        int 16h
        jz frame
        xor ah, ah
        int 16h
        mov ax, 0003h
        int 10h
        mov ax, 4C00h
        int 21h

count:  dw 0
dac:    times ENTRIES * 3 db 0
band:                           ; BAND_BYTES + 8 bytes, past the program's end
