# Run in place of make_web_font.py when the configure found no fontTools:
# the build that needs the web fonts stops here with the one line that says why.
message(FATAL_ERROR "${PYTHON} lacks fontTools or brotli: run scripts/ensure-packages.sh "
                    "(Debian's python3-fonttools and python3-brotli)")
