# Sourced by the window and web benches: start_xvfb FOLDER starts an X server
# of the bench's own, 1280x1024 in 24 bits (the native window and chromium's
# alike), writes its log in FOLDER, sets xvfb to its pid and exports DISPLAY
# once the server has said which display it took.
start_xvfb() {
    exec 3>"$1/displayfd"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$1/xvfb.log" 2>&1 &
    xvfb=$!
    exec 3>&-
    for _ in $(seq 100); do [ -s "$1/displayfd" ] && break; sleep 0.05; done
    export DISPLAY=":$(head -n1 "$1/displayfd")"
}
