; The intro's work a frame, as a DOS program (a .COM file, nasm -f bin), for
; bench/web_vs_emulator.sh to run in js-dos: mode 13h; then, at each vertical
; retrace, 9 entries of the DAC rotated by one and a band of 320x36 pixels
; (11 520 bytes) copied to A000h, moved along by a pixel a frame; until a
; key, which ends it back in text mode.
        org 100h
        cpu 186

kBandRows   equ 36
kBandBytes  equ 320 * kBandRows
kBandTop    equ 82              ; the band in the middle of the 200 rows
kColours    equ 9

start:
        mov ax, 0013h
        int 10h
        ; The band: colour 1 + (x + y) mod 9, one row of 320 more than it
        ; shows so that any offset from 0 to 319 reads a whole band.
        mov di, band
        xor bx, bx              ; y
.row:   xor cx, cx              ; x
.pixel: mov ax, cx
        add ax, bx
        xor dx, dx
        push cx
        mov cx, kColours
        div cx
        pop cx
        mov al, dl
        inc al
        stosb
        inc cx
        cmp cx, 320
        jb .pixel
        inc bx
        cmp bx, kBandRows + 1
        jb .row

frame:
        ; Wait for the start of a vertical retrace.
        mov dx, 03DAh
.out:   in al, dx
        test al, 8
        jnz .out
.in:    in al, dx
        test al, 8
        jz .in
        ; Rotate the 9 entries by one: the first's red, green, blue go last.
        push ds
        pop es
        mov bx, [palette]       ; its red and green
        mov dl, [palette + 2]   ; its blue
        mov si, palette + 3
        mov di, palette
        mov cx, (kColours - 1) * 3
        rep movsb
        mov [di], bx
        mov [di + 2], dl
        ; Load them into DAC entries 1 to 9.
        mov dx, 03C8h
        mov al, 1
        out dx, al
        inc dx
        mov si, palette
        mov cx, kColours * 3
        rep outsb
        ; Copy the band, moved along by a pixel.
        mov ax, 0A000h
        mov es, ax
        mov di, kBandTop * 320
        mov si, band
        add si, [phase]
        mov cx, kBandBytes / 2
        rep movsw
        mov ax, [phase]
        inc ax
        cmp ax, 320
        jb .keep
        xor ax, ax
.keep:  mov [phase], ax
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

phase:      dw 0
; Nine colours from dark to bright red, then a green and a blue: 6 bits each.
palette:
        db 12, 0, 0,  20, 0, 0,  28, 0, 0,  36, 0, 0,  44, 0, 0
        db 52, 0, 0,  63, 8, 0,  0, 63, 0,  0, 0, 63
band:
