// magtool: the issue editor's tool. Packs articles into the issue's index and
// archive, lists and extracts them again, checks every article against what
// the reader can show, renders an article as the reader captures it, tells
// what a file holds, and crunches and uncrunches 80x25 pages; checks a whole
// issue's folder as the build does, starts a new one, and previews an article
// in the reader's pager.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/core/issue_folder.h"
#include "media/png.h"
#include "reader/crunch.h"
#include "reader/reader.h"
#include "tools/build/crunch/encoder.h"
#include "tools/build/issue/issue.h"
#include "tools/build/pack/packer.h"
#include "tools/magtool/article.h"
#include "tools/magtool/check.h"
#include "tools/magtool/commands.h"
#include "tools/magtool/html.h"
#include "tools/magtool/issue_files.h"
#include "tools/magtool/new_issue.h"
#include "tools/magtool/preview.h"
#include "tools/magtool/sauce.h"
#include "tools/magtool/site.h"
#include "util/atomic_file.h"
#include "util/input_file.h"
#include "util/printable.h"
#include "util/version.h"

namespace fs = std::filesystem;
using magtool::Failure;

namespace {

struct Args {
    std::vector<std::string> positional;
    std::string out;
    bool text = false, html = false, ice = false;
    std::optional<std::string> length;  // set, even to nothing, when --length is given
    std::string from;
    bool follow_links = false;  // the folder's files may be links out of it
};

Args parse(int argc, char** argv, int from) {
    Args a;
    for (int i = from; i < argc; ++i) {
        const std::string s = argv[i];
        if (s == "-o" || s == "--length" || s == "--from") {
            if (i + 1 >= argc) throw Failure("option " + s + " needs a value");
            if (s == "-o")
                a.out = argv[++i];
            else if (s == "--length")
                a.length = argv[++i];
            else
                a.from = argv[++i];
        } else if (s == "--text") {
            a.text = true;
        } else if (s == "--html") {
            a.html = true;
        } else if (s == "--ice") {
            a.ice = true;
        } else if (s == "--follow-links") {
            a.follow_links = true;
        } else if (s.size() > 1 && s[0] == '-') {
            throw Failure("unknown option \"" + s + "\"");
        } else {
            a.positional.push_back(s);
        }
    }
    return a;
}

int cmd_pack(const Args& a) {
    if (a.positional.size() != 1) throw Failure("pack needs one folder of articles");
    std::string error;
    auto issue = tools::pack_folder(a.positional[0], error);
    if (!issue) throw Failure(error);
    const fs::path out = a.out.empty() ? fs::path(".") : fs::path(a.out);
    if (!tools::write_issue(*issue, out, error)) throw Failure(error);
    // The batch file beside them, so quagmz runs the folder: the issue's own
    // when the articles are an issue folder's articles/. Loose articles have
    // no batch file to take: none is written (one already there is left), and
    // the line says so; the reader runs such a folder as it is.
    const fs::path articles = fs::absolute(a.positional[0]).lexically_normal();
    const fs::path folder = articles.has_filename() ? articles : articles.parent_path();
    const fs::path issue_batch = folder.parent_path() / issue_tools::kBatchFile;
    std::error_code ec;
    std::string batch_said;
    if (folder.filename() == issue_tools::kArticlesFolder && fs::is_regular_file(issue_batch, ec)) {
        const auto bytes = magtool::read_whole_file(issue_batch, magtool::kBatchText);
        magtool::write_atomically(out / issue_tools::kBatchFile,
                                  std::string(bytes.begin(), bytes.end()));
        batch_said = ", with the issue's " + issue_batch.string();
    } else if (!fs::is_regular_file(out / issue_tools::kBatchFile, ec)) {
        batch_said = std::string("; no ") + issue_tools::kBatchFile +
                     " (not an issue folder's articles/): quagmz needs one there, the reader "
                     "runs it as it is";
    }
    std::printf("packed %zu articles, %zu bytes, into %s%s\n", issue->names.size(),
                issue->archive.size(), out.string().c_str(), batch_said.c_str());
    return 0;
}

fs::path archive_arg(const Args& a) {
    return a.positional.empty() ? fs::path(".") : fs::path(a.positional[0]);
}

int cmd_list(const Args& a) {
    if (a.positional.size() > 1) throw Failure("list takes one folder or index");
    for (const magtool::Article& art : magtool::read_archive(archive_arg(a)))
        std::printf("%-12s %8u %6zu\n", util::printable(art.name).c_str(), art.offset,
                    art.bytes.size());
    return 0;
}

int cmd_extract(const Args& a) {
    const fs::path from = archive_arg(a);
    const std::vector<std::string> wanted(
        a.positional.size() > 1 ? a.positional.begin() + 1 : a.positional.end(),
        a.positional.end());
    const auto articles = magtool::read_archive(from);
    const fs::path out = a.out.empty() ? fs::path(".") : fs::path(a.out);
    for (const std::string& w : wanted) {
        if (std::none_of(articles.begin(), articles.end(),
                         [&](const magtool::Article& x) { return x.name == w; }))
            throw Failure(w + ": no such article in " + from.string());
    }
    auto chosen = [&](const magtool::Article& art) {
        return wanted.empty() || std::find(wanted.begin(), wanted.end(), art.name) != wanted.end();
    };
    // Names come from the index: none may reach outside the output folder. All
    // are looked at before the first is written, so a bad one writes nothing.
    for (const magtool::Article& art : articles) {
        if (chosen(art) && !magtool::plain_file_name(art.name))
            throw Failure(art.name + ": not a plain file name, not extracted");
    }
    std::string error;
    if (!util::make_folder(out, error)) throw Failure(error);
    for (const magtool::Article& art : articles) {
        if (chosen(art))
            magtool::write_atomically(out / art.name,
                                      std::string(art.bytes.begin(), art.bytes.end()));
    }
    return 0;
}

// The menu entries an articles folder is checked against: those of the issue
// folder it lies in, else those magtool was built with.
std::vector<magtool::MenuEntry> menu_entries(const fs::path& articles) {
    std::vector<magtool::MenuEntry> out;
    const fs::path menus = articles.parent_path() / issue_tools::kMenusFile;
    std::error_code ec;
    if (articles.filename() == issue_tools::kArticlesFolder && fs::is_regular_file(menus, ec)) {
        const auto bytes = magtool::read_whole_file(menus, issue_tools::kMenusText);
        issue_tools::Menus m;
        std::string error;
        if (!issue_tools::parse_menus(std::string(bytes.begin(), bytes.end()), menus.string(), m,
                                      error))
            throw Failure(error);
        for (const auto& s : m.sections)
            for (const auto& e : s.articles) out.push_back({e.file, issue_tools::to_utf8(e.title)});
        return out;
    }
    for (const reader::Section& s : reader::Sections)
        for (uint8_t i = 0; i < s.Count; ++i)
            out.push_back({s.Articles[i].FileName, s.Articles[i].Title});
    return out;
}

int cmd_check(const Args& a) {
    if (a.positional.size() != 1) throw Failure("check needs one folder or index");
    const fs::path p = a.positional[0];
    std::error_code ec;
    if (!fs::exists(p, ec)) throw Failure(p.string() + ": no such file or folder");
    // An issue's folder has its menus or its articles folder (a missing
    // menus.txt is then one of its problems).
    if (fs::is_directory(p, ec) && (fs::exists(p / issue_tools::kMenusFile, ec) ||
                                    fs::is_directory(p / issue_tools::kArticlesFolder, ec))) {
        // An issue's folder: everything the build checks before it builds.
        issue_tools::Issue issue;
        const auto problems = issue_tools::read_issue(p, issue);
        for (const std::string& line : problems) std::printf("%s\n", util::printable(line).c_str());
        if (problems.empty()) {
            size_t articles = 0;
            for (const auto& s : issue.menus.sections) articles += s.articles.size();
            std::printf("%s: %zu sections, %zu articles: no problems\n", p.string().c_str(),
                        issue.menus.sections.size(), articles);
        }
        return problems.empty() ? 0 : 1;
    }
    // A file is an index when it is named as one (QUAGMZ.IDX, any *.IDX);
    // any other file is one article, checked as the reader would meet it.
    if (!fs::is_directory(p, ec)) {
        std::string ext = p.extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        if (ext != ".IDX") {
            magtool::Article one;
            one.name = p.filename().string();
            one.bytes = magtool::read_whole_file(p, magtool::kArticleFile);
            auto problems = magtool::check_articles({one}, nullptr);
            for (const std::string& line : problems)
                std::printf("%s%s\n", util::printable(p.string()).c_str(),
                            util::printable(line.substr(one.name.size())).c_str());
            if (problems.empty())
                std::printf("%s: one article, no problems\n", util::printable(p.string()).c_str());
            return problems.empty() ? 0 : 1;
        }
    }
    const bool packed = !fs::is_directory(p, ec) || fs::exists(p / reader::IndexFile, ec);
    std::vector<std::string> problems;
    const auto articles = packed ? magtool::read_archive(p) : magtool::read_folder(p, &problems);
    const auto entries = menu_entries(packed ? fs::path() : fs::absolute(p).lexically_normal());
    for (std::string& line : magtool::check_articles(articles, &entries))
        problems.push_back(std::move(line));
    for (const std::string& line : problems) std::printf("%s\n", util::printable(line).c_str());
    if (problems.empty()) std::printf("%zu articles: no problems\n", articles.size());
    return problems.empty() ? 0 : 1;
}

int cmd_render(const Args& a) {
    if (a.positional.size() != 1) throw Failure("render needs one article file");
    const fs::path in = a.positional[0];
    if (a.text && a.html) throw Failure("render takes --text or --html, not both");
    const auto bytes = magtool::read_whole_file(in, magtool::kArticleFile);
    magtool::reject_binary(in.string(), bytes);
    const magtool::Captured c = magtool::capture(bytes);
    if (c.heap_ran_out)
        std::fprintf(
            stderr,
            "magtool: %s: more lines than the reader's heap holds; shown up to where it stops\n",
            util::printable(in.string()).c_str());
    const auto sauce = magtool::find_sauce(bytes);
    // iCE colours when asked, or when the artist's SAUCE record says so.
    const bool ice = a.ice || (sauce && sauce->ice_colours);
    if (a.text || a.html) {
        std::string out;
        if (a.text) {
            out = magtool::as_text(c);
        } else {
            magtool::ArtOptions o;
            o.ice = ice;
            o.columns = sauce ? sauce->columns : pc::kTextColumns;
            const bool text = in.extension() == ".TXT" || in.extension() == ".txt";
            o.for_readers = text;
            const std::string title = sauce && !sauce->title.empty()
                                          ? magtool::html_from_cp437(sauce->title)
                                          : magtool::html_escape(in.filename().string());
            const std::string author =
                sauce ? magtool::html_from_cp437(sauce->author) : std::string();
            out = magtool::as_html(c, title, author, o);
        }
        if (a.out.empty() || a.out == "-") {
            std::fwrite(out.data(), 1, out.size(), stdout);
        } else {
            magtool::write_atomically(a.out, out);
        }
        return 0;
    }
    if (a.out.empty()) throw Failure("render needs -o OUT.png (or --text, --html)");
    const std::vector<uint8_t> png = magtool::picture_png(c, ice, 1, a.out);
    magtool::write_atomically(a.out, std::string(png.begin(), png.end()));
    return 0;
}

int cmd_site(const Args& a) {
    if (a.positional.size() != 1 || a.out.empty()) throw Failure("site needs ISSUE_DIR and -o OUT");
    const magtool::SiteSummary s = magtool::write_site(a.positional[0], a.out);
    std::printf("%zu articles, %zu files, into %s%s\n", s.articles, s.files, a.out.c_str(),
                s.play_linked ? " (linking play/index.html)" : "");
    return 0;
}

int cmd_info(const Args& a) {
    if (a.positional.size() != 1) throw Failure("info needs one file");
    const fs::path in = a.positional[0];
    const auto bytes = magtool::read_whole_file(in, magtool::kArticleFile);
    magtool::reject_binary(in.string(), bytes);
    const magtool::Captured c = magtool::capture(bytes);
    std::printf(
        "file:   %s\nsize:   %zu bytes%s\nlines:  %zu%s\n", util::printable(in.string()).c_str(),
        bytes.size(),
        bytes.size() > reader::kArticleBufferBytes ? " (the reader reads the first 18000)" : "",
        c.lines.size(),
        c.heap_ran_out ? " (then the reader's heap runs out: runtime error 203)" : "");
    if (const auto s = magtool::find_sauce(bytes)) {
        std::printf(
            "SAUCE:  title \"%s\"\n        author \"%s\"\n        group \"%s\"\n        date %s\n"
            "        width %u\n        iCE colours %s\n",
            util::printable(s->title).c_str(), util::printable(s->author).c_str(),
            util::printable(s->group).c_str(), util::printable(s->date).c_str(), s->width,
            s->ice_colours ? "yes" : "no");
    } else {
        std::printf("SAUCE:  none\n");
    }
    return 0;
}

int cmd_crunch(const Args& a) {
    if (a.positional.size() != 1 || a.out.empty())
        throw Failure("crunch needs PAGE.BIN and -o OUT");
    try {
        const crunch::Page page = crunch::read_page_file(a.positional[0]);
        std::vector<uint8_t> stream;
        if (!a.length) {
            stream = crunch::crunch_page(page);
        } else {
            // Digits only: stoul would take "-1" as the largest number there is.
            size_t n = 0;
            const std::string& text = *a.length;
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
            if (text.empty() || ec != std::errc() || end != text.data() + text.size())
                throw Failure("bad --length \"" + text + "\": expected a number of bytes");
            stream = crunch::crunch_page(page, n);
        }
        crunch::write_file_atomically(a.out, stream);
        std::printf("%zu bytes\n", stream.size());
    } catch (const crunch::CrunchError& e) {
        throw Failure(e.what());
    }
    return 0;
}

int cmd_uncrunch(const Args& a) {
    if (a.positional.size() != 1 || a.out.empty())
        throw Failure("uncrunch needs STREAM and -o PAGE.BIN");
    // The limit is the 16-bit length a crunched image is stored with.
    const auto stream = magtool::read_whole_file(a.positional[0], magtool::kCrunchedFile);
    std::string page(reader::kPageBytes, '\0');
    reader::uncrunch(stream,
                     std::span<uint8_t>(reinterpret_cast<uint8_t*>(page.data()), page.size()));
    magtool::write_atomically(a.out, page);
    return 0;
}

int cmd_new(const Args& a) {
    if (a.positional.size() != 1) throw Failure("new needs the folder to make");
    // The issue template the package holds, found from magtool's own place.
    fs::path from = a.from;
    if (from.empty()) {
        const fs::path exe = host::own_executable();
        from = host::find_data_folder(exe, "template");
        if (from.empty())
            throw Failure("no issue template beside " +
                          (exe.empty() ? std::string("magtool") : exe.string()) +
                          " (looked for ../share/quagmz/template): name one with --from ISSUE_DIR");
    }
    const fs::path dir = a.positional[0];
    magtool::new_issue(from, dir);
    std::printf("made %s from %s: check it with magtool check %s\n", dir.string().c_str(),
                from.string().c_str(), dir.string().c_str());
    return 0;
}

// preview hands the rest of its line to the hosts' options, which Args does
// not know: it reads the command line itself.
int g_argc = 0;
char** g_argv = nullptr;
int cmd_preview(const Args&) {
    return magtool::preview(g_argc - 1, g_argv + 1);
}

struct Runner {
    std::string_view name;
    int (*run)(const Args&);
};
constexpr Runner kRunners[] = {
    {"pack", cmd_pack},   {"list", cmd_list},      {"extract", cmd_extract},
    {"check", cmd_check}, {"render", cmd_render},  {"site", cmd_site},
    {"info", cmd_info},   {"crunch", cmd_crunch},  {"uncrunch", cmd_uncrunch},
    {"new", cmd_new},     {"preview", cmd_preview}};

// The commands run are the ones help, the manual and the completion name, in their order.
constexpr bool runs_the_commands_named() {
    if (std::size(kRunners) != std::size(magtool::kCommands)) return false;
    for (size_t i = 0; i < std::size(kRunners); ++i)
        if (kRunners[i].name != magtool::kCommands[i].name) return false;
    return true;
}
static_assert(runs_the_commands_named(), "kRunners and magtool::kCommands differ");

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fputs(magtool::usage_text().c_str(), argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("magtool (qUaGMiReZ) %s\n", QUAGMZ_VERSION);
        return 0;
    }
    const std::string command = argv[1];
    g_argc = argc;
    g_argv = argv;
    try {
        for (const Runner& c : kRunners) {
            if (command != c.name) continue;
            if (c.run == cmd_preview) return c.run(Args{});
            const Args args = parse(argc, argv, 2);
            // What reads a folder reads only what is in it: a link out of it
            // is refused, so a folder received from someone else cannot make
            // magtool pack or publish the editor's own files.
            util::allow_links_out(args.follow_links);
            const bool reads_a_folder = command == "check" || command == "pack" ||
                                        command == "site" || command == "list" ||
                                        command == "extract";
            if (reads_a_folder && !args.positional.empty()) {
                // An index names its folder, where its archive is too.
                const fs::path p = args.positional[0];
                std::error_code ec;
                util::confine_reads_to(fs::is_directory(p, ec) ? p : p.parent_path());
            } else if (command == "new" && !args.from.empty()) {
                util::confine_reads_to(args.from);
            }
            return c.run(args);
        }
        std::fprintf(stderr, "magtool: unknown command \"%s\" (see magtool --help)\n",
                     util::printable(command).c_str());
        return 2;
    } catch (const Failure& e) {
        std::fprintf(stderr, "magtool: %s\n", util::printable(e.text()).c_str());
        return 1;
    } catch (const std::exception& e) {
        // What the library throws (a folder that fails while listed, memory
        // running out) is one line too, never an abort.
        std::fprintf(stderr, "magtool: %s\n", util::printable(e.what()).c_str());
        return 1;
    }
}
