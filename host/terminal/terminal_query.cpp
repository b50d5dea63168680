#include "host/terminal/terminal_query.h"

#include <charconv>
#include <vector>

namespace host::terminal {
namespace {

std::vector<int> numbers(std::string_view s) {
    std::vector<int> out;
    size_t i = 0;
    while (i <= s.size()) {
        const size_t end = s.find(';', i);
        const std::string_view part = s.substr(i, end == std::string_view::npos ? s.npos : end - i);
        int v = 0;
        std::from_chars(part.data(), part.data() + part.size(), v);
        out.push_back(v);
        if (end == std::string_view::npos) break;
        i = end + 1;
    }
    return out;
}

// One finished reply (the whole sequence from its ESC).
void take_reply(std::string_view seq, TerminalReplies& r) {
    if (seq.substr(0, 3) == "\x1b_G") {
        // kitty: ESC _ G i=31;OK ESC \ (or an error message instead of OK).
        if (seq.find("i=31") != seq.npos && seq.find(";OK") != seq.npos) r.kitty = true;
    } else if (seq.substr(0, 4) == "\x1bP>|") {
        // XTVERSION: ESC P > | name version ESC \.
        for (std::string_view name : {"iTerm2", "WezTerm"}) {
            if (seq.find(name) != seq.npos) r.iterm = true;
        }
    } else if (seq.substr(0, 3) == "\x1b[?" && seq.back() == 'c') {
        const std::vector<int> p = numbers(seq.substr(3, seq.size() - 4));
        for (size_t i = 1; i < p.size(); ++i) {
            if (p[i] == 4) r.sixel = true;
        }
        r.answered = true;
    } else if (seq.substr(0, 2) == "\x1b[" && seq.back() == 't') {
        const std::vector<int> p = numbers(seq.substr(2, seq.size() - 3));
        // A cell of more than 256 pixels is no terminal's: an image made for
        // it would be hundreds of megabytes.
        if (p.size() == 3 && p[0] == 6 && p[1] >= 2 && p[2] >= 1 && p[1] <= 256 && p[2] <= 256) {
            r.cell_height = p[1];
            r.cell_width = p[2];
        }
    }
}

}  // namespace

std::string terminal_queries() {
    return "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"
           "\x1b[16t"
           "\x1b[>0q"
           "\x1b[c";
}

bool read_replies(std::string_view bytes, std::string& pending, TerminalReplies& replies,
                  std::string& keys) {
    pending.append(bytes);
    size_t i = 0;
    while (i < pending.size()) {
        if (pending[i] != '\x1b') {
            keys.push_back(pending[i++]);
            continue;
        }
        if (i + 1 >= pending.size()) break;  // more to come
        const char kind = pending[i + 1];
        size_t end = std::string::npos;
        if (kind == '_' || kind == 'P') {
            // APC and DCS end with ST (ESC \).
            const size_t st = pending.find("\x1b\\", i + 2);
            if (st != std::string::npos) end = st + 2;
        } else if (kind == '[') {
            size_t j = i + 2;
            while (j < pending.size() && (pending[j] < 0x40 || pending[j] > 0x7E)) ++j;
            if (j < pending.size()) end = j + 1;
        } else {
            keys.push_back(pending[i++]);  // a lone Esc, or Alt with a key
            continue;
        }
        if (end == std::string::npos) break;
        const std::string_view seq(pending.data() + i, end - i);
        const bool reply = (kind == '_' && seq.substr(0, 3) == "\x1b_G") ||
                           (kind == 'P' && seq.substr(0, 4) == "\x1bP>|") ||
                           (kind == '[' && (seq.back() == 'c' || seq.back() == 't'));
        if (reply) {
            take_reply(seq, replies);
        } else {
            keys.append(seq);  // a key's sequence typed meanwhile
        }
        i = end;
    }
    pending.erase(0, i);
    return replies.answered;
}

TerminalGraphics choose_graphics(TerminalGraphics wanted, const TerminalReplies& r) {
    if (wanted != TerminalGraphics::Auto) return wanted;
    if (r.kitty) return TerminalGraphics::Kitty;
    if (r.iterm) return TerminalGraphics::Iterm;
    if (r.sixel) return TerminalGraphics::Sixel;
    return TerminalGraphics::Symbols;
}

}  // namespace host::terminal
