#include "tools/magtool/html.h"

#include <cmath>
#include <cstdio>

#include "media/cp437.h"
#include "pc/vga_timing.h"

namespace web_font {
extern const char kVga9x16Woff2Base64[];
extern const char kVga8x16Woff2Base64[];
extern const char kLicence[];
extern const char kNotices[];
}  // namespace web_font

namespace magtool {
namespace {

void escape_into(std::string& out, char32_t cp) {
    switch (cp) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            media::append_utf8(out, cp);
    }
}

std::string hex_colour(const std::array<uint8_t, 3>& c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c[0], c[1], c[2]);
    return buf;
}

// A CSS length with no more digits than it needs.
std::string css_px(double px) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4f", px);
    std::string s = buf;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s + "px";
}

// Attribute blink: 16 frames shown, 16 hidden, at 70.086 frames a second.
std::string blink_period() {
    const double ms =
        32.0 * pc::vga_timing::kFrameNumerator / pc::vga_timing::kFrameDenominator / 1e6;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2fms", ms);
    return buf;
}

}  // namespace

std::string html_escape(std::string_view utf8) {
    std::string out;
    for (char ch : utf8) {
        if (ch == '<' || ch == '>' || ch == '&' || ch == '"')
            escape_into(out, static_cast<unsigned char>(ch));
        else
            out += ch;
    }
    return out;
}

std::string html_from_cp437(std::string_view bytes) {
    std::string out;
    for (char ch : bytes) {
        const auto b = static_cast<uint8_t>(ch);
        // A title's own spaces and text stay plain; only what the ROM font draws
        // as a picture (00h-1Fh, 7Fh and up) goes through the code page.
        escape_into(out, b >= 0x20 && b < 0x7F ? char32_t{b} : media::cp437_to_unicode(b));
    }
    return out;
}

std::string utf8_from_cp437(std::string_view bytes) {
    std::string out;
    for (char ch : bytes) out += media::cp437_utf8(static_cast<uint8_t>(ch));
    return out;
}

const char* web_font_licence() {
    return web_font::kLicence;
}
const char* project_notices() {
    return web_font::kNotices;
}

std::string embedded_font_url() {
    return std::string("data:font/woff2;base64,") + web_font::kVga9x16Woff2Base64;
}

std::string art_css(const std::string& font_url) {
    const auto colours = pc::standard_text_colours();
    std::string css = "@font-face{font-family:qmz-vga9;src:url(\"" + font_url +
                      "\") format(\"woff2\");font-display:block}\n";
    // The art is laid out at 16 CSS pixels a cell row and 9 a column, whole
    // layout units, and drawn through a scale that makes each font pixel a
    // whole number of device pixels; the frame around it takes the scaled size.
    css +=
        ":root{--scale:1}\n"
        ".frame{width:calc(var(--cols,80) * 9px * var(--scale));"
        "height:calc(var(--rows,25) * 16px * var(--scale));overflow:visible}\n"
        ".art{font-family:qmz-vga9,monospace;font-size:16px;line-height:16px;"
        "white-space:pre;margin:0;padding:0;display:block;width:calc(var(--cols,80) * 9px);"
        "transform:scale(var(--scale));transform-origin:0 0;"
        "background:#000;color:#aaa;font-kerning:none;font-variant-ligatures:none;"
        "font-synthesis:none;text-rendering:optimizeSpeed;letter-spacing:0;word-spacing:0;"
        "-webkit-text-size-adjust:none;text-size-adjust:none}\n"
        ".art span{margin:0;padding:0}\n";
    for (int i = 0; i < 16; ++i) {
        css += ".f" + std::to_string(i) + "{color:" + hex_colour(colours[i]) + "}";
        css += ".b" + std::to_string(i) + "{background:" + hex_colour(colours[i]) + "}";
    }
    css += "\n@keyframes qmz-blink{50%{color:transparent}}\n.k{animation:qmz-blink " +
           blink_period() +
           " step-end infinite}\n.still:checked~.frame .k{animation:none}\n"
           "@media (prefers-reduced-motion:reduce){.k{animation:none}}\n";
    // Whole device pixels: at a device pixel ratio d a font pixel takes n
    // device pixels, n the nearest whole number to d (at least 1), so the
    // scale is n/d. Wider windows take the next whole n while the art still
    // fits. Ratios not listed keep the scale 1.
    const double ratios[] = {1, 1.1, 1.2, 1.25, 1.5, 1.75, 2, 2.25, 2.5, 3, 3.5, 4};
    for (double d : ratios) {
        const int n0 = std::max(1, static_cast<int>(std::floor(d + 0.5)));
        char query[64];
        std::snprintf(query, sizeof query, "(resolution:%gdppx)", d);
        for (int n = n0; n <= n0 + 2; ++n) {
            std::string cond = query;
            if (n > n0) cond += " and (min-width:" + css_px(720.0 * n / d + 64) + ")";
            char scale[32];
            std::snprintf(scale, sizeof scale, "%.10g", n / d);
            css += "@media " + cond + "{:root{--scale:" + scale + "}}\n";
        }
        // Narrower windows (a phone): fewer device pixels a font pixel, while
        // at least one, so the art fits the width and stays sharp.
        for (int n = n0 - 1; n >= 1; --n) {
            char scale[32];
            std::snprintf(scale, sizeof scale, "%.10g", n / d);
            css += std::string("@media ") + query +
                   " and (max-width:" + css_px(720.0 * (n + 1) / d + 32 - 0.02) +
                   "){:root{--scale:" + scale + "}}\n";
        }
    }
    return css;
}

std::string frame_open(const Captured& c, const ArtOptions& o, const std::string& label_html) {
    const int columns = std::max<int>(o.columns, pc::kTextColumns);
    std::string out = "<div class=\"frame\" style=\"--rows:" + std::to_string(c.lines.size()) +
                      ";--cols:" + std::to_string(columns) + "\"";
    if (!o.for_readers) out += " role=\"img\" aria-label=\"" + label_html + "\"";
    return out + ">";
}

bool has_blink(const Captured& c) {
    for (const Line& l : c.lines)
        for (int x = 0; x < pc::kTextColumns; ++x)
            if (l[x * 2 + 1] & 0x80) return true;
    return false;
}

std::string art_pre(const Captured& c, const ArtOptions& o) {
    std::string out = "<pre class=\"art\"";
    out += o.for_readers ? ">" : " aria-hidden=\"true\">";
    for (const Line& l : c.lines) {
        int x = 0;
        while (x < pc::kTextColumns) {
            const uint8_t attr = l[x * 2 + 1];
            const int fg = attr & 15;
            const int bg = o.ice ? attr >> 4 : (attr >> 4) & 7;
            out += "<span class=\"f" + std::to_string(fg) + " b" + std::to_string(bg) +
                   (!o.ice && (attr & 0x80) ? " k" : "") + "\">";
            for (; x < pc::kTextColumns && l[x * 2 + 1] == attr; ++x)
                escape_into(out, media::cp437_to_unicode(l[x * 2]));
            out += "</span>";
        }
        out += "\n";
    }
    out += "</pre>";
    return out;
}

std::string as_html(const Captured& c, const std::string& title_html,
                    const std::string& author_html, const ArtOptions& o) {
    const std::string label = author_html.empty() ? title_html : title_html + " by " + author_html;
    std::string out =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
        label + "</title>\n<style>\n" + art_css(embedded_font_url()) +
        "body{background:#000;color:#aaa;margin:16px;font:16px/1.25 qmz-vga9,monospace}\n"
        "h1{font-size:inherit;color:#fff;margin:0 0 16px}label{margin-left:8px}\n"
        ".frame{margin-top:16px}\n</style>\n</head>\n<body>\n<main>\n<h1>" +
        label + "</h1>\n";
    const bool blinks = !o.ice && has_blink(c);
    if (blinks)
        out +=
            "<input type=\"checkbox\" id=\"still\" class=\"still\"><label for=\"still\">Stop "
            "blinking</label>\n";
    out += frame_open(c, o, label) + art_pre(c, o) + "</div>\n</main>\n</body>\n</html>\n";
    return out;
}

}  // namespace magtool
