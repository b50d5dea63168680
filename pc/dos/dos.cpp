#include "pc/dos/dos.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>

#include "pc/pc.h"
#include "pc/program_exit.h"

namespace pc {
namespace {

constexpr size_t kFolderBufferBytes = 64;  // 47h's buffer, terminator included
constexpr size_t kMaxPathBytes = 128;      // the longest ASCIIZ path 3Bh reads
constexpr uint8_t kDriveLetters = 26;      // as with LASTDRIVE=Z
constexpr size_t kMaxTailBytes = 126;      // a command tail's characters, before its CR
constexpr uint16_t kFirstFileHandle = 5;   // 0-4 are the standard devices
constexpr size_t kMaxOpenFiles = 15;       // as with FILES=20
constexpr size_t kMaxStringBytes = 4096;   // the longest '$' string 09h writes
// Loading a program from a 1995 hard disk through DOS without a disk cache:
// a seek, then about 300 KB/s of sectors read cluster by cluster. An
// estimate of the period's feel (a 130 KB program in about half a second),
// not a measurement of one drive.
constexpr uint64_t kDiskSeekNs = 15'000'000;
constexpr uint64_t kDiskBytesPerSecond = 300 * 1024;

void fail(Regs& r, DosError e) {
    r.cf = true;
    r.ax = static_cast<uint16_t>(e);
}

bool is_directory(const std::string& path) {
    struct stat st {};
    return ::stat(path.empty() ? "." : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string upper(std::string_view s) {
    std::string out;
    for (char c : s) out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    return out;
}

// One component of a DOS path: up to eight characters, then at most a dot and three.
bool valid_component(std::string_view c) {
    static constexpr std::string_view kForbidden = "\"*+,/:;<=>?[\\]|";
    const size_t dot = c.find('.');
    const std::string_view base = c.substr(0, dot);
    const std::string_view ext = dot == std::string_view::npos ? "" : c.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3 || ext.find('.') != ext.npos)
        return false;
    return std::none_of(c.begin(), c.end(), [](char ch) {
        return static_cast<unsigned char>(ch) <= 0x20 || kForbidden.find(ch) != kForbidden.npos;
    });
}

// The host entry of folder that a DOS component names, matched as DOS would.
std::optional<std::string> find_entry(const std::string& folder, std::string_view component,
                                      bool want_folder) {
    auto dos_form = [](std::string_view s) {
        std::string out = upper(s);
        if (!out.empty() && out.back() == '.') out.pop_back();
        return out;
    };
    auto joined = [&](const std::string& name) {
        return folder.empty() ? name : folder + "/" + name;
    };
    auto fits = [&](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 &&
               (want_folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode));
    };
    const std::string exact = joined(std::string(component));
    if (fits(exact)) return exact;
    const std::string wanted = dos_form(component);
    std::optional<std::string> found;
    if (DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str())) {
        while (const dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (name == "." || name == ".." || dos_form(name) != wanted) continue;
            if (fits(joined(name))) {
                found = joined(name);
                break;
            }
        }
        ::closedir(dir);
    }
    return found;
}

// An ASCIIZ string at p as the program left it; the offset wraps within the
// segment as the CPU's would. Empty when no terminator comes within max bytes.
std::optional<std::string> read_asciiz(Memory& mem, FarPtr p, size_t max) {
    std::string s;
    for (size_t i = 0; i < max; ++i) {
        const uint8_t c = mem.read8(p + static_cast<uint16_t>(i));
        if (c == 0) return s;
        s.push_back(static_cast<char>(c));
    }
    return std::nullopt;
}

}  // namespace

Dos::Dos(Pc& pc) : m_(pc) {
    write_mcb(kFirstMcbSegment, 'Z', 0, kMemoryTopSegment - kFirstMcbSegment - 1);
    drive_folder_.fill("\\");
    mappings_.push_back(Mapping{2, "\\", ""});
}

Dos::~Dos() {
    for (OpenFile& f : files_)
        if (f.file != nullptr) std::fclose(f.file);
}

// --- Memory -------------------------------------------------------------

void Dos::write_mcb(uint16_t mcb, char signature, uint16_t owner, uint16_t paragraphs) {
    uint8_t* p = m_.mem.poke(uint32_t{mcb} << 4, 16);
    p[0] = static_cast<uint8_t>(signature);
    p[1] = static_cast<uint8_t>(owner);
    p[2] = static_cast<uint8_t>(owner >> 8);
    p[3] = static_cast<uint8_t>(paragraphs);
    p[4] = static_cast<uint8_t>(paragraphs >> 8);
}

void Dos::set_mcb_name(uint16_t mcb, std::string_view name) {
    uint8_t* p = m_.mem.poke((uint32_t{mcb} << 4) + 8, 8);
    std::fill_n(p, 8, 0);
    const std::string base = upper(name.substr(0, name.find('.')));
    std::copy_n(base.begin(), std::min<size_t>(base.size(), 8), p);
}

std::vector<MemoryBlock> Dos::memory_blocks() const {
    std::vector<MemoryBlock> blocks;
    uint32_t mcb = kFirstMcbSegment;
    // Each block ends above its MCB, so the walk ends; a signature other than
    // M or Z, or a block running past the top, is a broken chain.
    while (mcb < kMemoryTopSegment) {
        const uint8_t* p = m_.mem.peek(mcb << 4, 16);
        const char sig = static_cast<char>(p[0]);
        const uint16_t owner = static_cast<uint16_t>(p[1] | (p[2] << 8));
        const uint16_t size = static_cast<uint16_t>(p[3] | (p[4] << 8));
        const uint32_t end = mcb + 1 + size;
        if ((sig != 'M' && sig != 'Z') || end > kMemoryTopSegment) return {};
        blocks.push_back(MemoryBlock{static_cast<uint16_t>(mcb + 1), sig, owner, size});
        if (sig == 'Z') return end == kMemoryTopSegment ? blocks : std::vector<MemoryBlock>{};
        mcb = end;
    }
    return {};
}

std::optional<uint16_t> Dos::block_owner(uint16_t segment) const {
    for (const MemoryBlock& b : memory_blocks())
        if (b.segment == segment) return b.owner;
    return std::nullopt;
}

// Neighbouring free blocks are merged as soon as one is freed, so the chain
// after a program's end is the chain before it.
void Dos::merge_free_blocks() {
    const std::vector<MemoryBlock> blocks = memory_blocks();
    for (size_t i = 0; i < blocks.size();) {
        size_t j = i + 1;
        uint32_t size = blocks[i].paragraphs;
        while (blocks[i].owner == 0 && j < blocks.size() && blocks[j].owner == 0)
            size += 1 + blocks[j++].paragraphs;
        if (j > i + 1)
            write_mcb(static_cast<uint16_t>(blocks[i].segment - 1), blocks[j - 1].signature, 0,
                      static_cast<uint16_t>(size));
        i = j;
    }
}

Allocation Dos::allocate(uint16_t paragraphs) {
    const uint16_t owner = current_psp() != 0 ? current_psp() : kDosOwner;
    return allocate_for(paragraphs, owner);
}

Allocation Dos::allocate_for(uint16_t paragraphs, uint16_t owner) {
    const std::vector<MemoryBlock> blocks = memory_blocks();
    if (blocks.empty()) return {DosError::ArenaDestroyed, 0, 0};
    uint16_t largest = 0;
    for (const MemoryBlock& b : blocks) {
        if (b.owner != 0) continue;
        if (b.paragraphs < paragraphs) {
            largest = std::max(largest, b.paragraphs);
            continue;
        }
        const uint16_t mcb = static_cast<uint16_t>(b.segment - 1);
        if (b.paragraphs > paragraphs) {
            write_mcb(static_cast<uint16_t>(b.segment + paragraphs), b.signature, 0,
                      static_cast<uint16_t>(b.paragraphs - paragraphs - 1));
            write_mcb(mcb, 'M', owner, paragraphs);
        } else {
            write_mcb(mcb, b.signature, owner, paragraphs);
        }
        set_mcb_name(mcb, "");
        return {DosError::None, b.segment, 0};
    }
    return {DosError::NotEnoughMemory, 0, largest};
}

DosError Dos::free(uint16_t segment) {
    const std::vector<MemoryBlock> blocks = memory_blocks();
    if (blocks.empty()) return DosError::ArenaDestroyed;
    const auto it = std::find_if(blocks.begin(), blocks.end(),
                                 [&](const MemoryBlock& b) { return b.segment == segment; });
    // A segment where no block starts, or a block already free, is refused:
    // freeing it would merge it with whatever its MCB's bytes say.
    if (it == blocks.end() || it->owner == 0) return DosError::InvalidBlock;
    write_mcb(static_cast<uint16_t>(segment - 1), it->signature, 0, it->paragraphs);
    merge_free_blocks();
    return DosError::None;
}

Allocation Dos::resize(uint16_t segment, uint16_t paragraphs) {
    const std::vector<MemoryBlock> blocks = memory_blocks();
    if (blocks.empty()) return {DosError::ArenaDestroyed, 0, 0};
    const auto it = std::find_if(blocks.begin(), blocks.end(),
                                 [&](const MemoryBlock& b) { return b.segment == segment; });
    if (it == blocks.end() || it->owner == 0) return {DosError::InvalidBlock, 0, 0};
    const bool next_free = std::next(it) != blocks.end() && std::next(it)->owner == 0;
    const uint32_t most = it->paragraphs + (next_free ? 1u + std::next(it)->paragraphs : 0u);
    if (paragraphs > most) return {DosError::NotEnoughMemory, 0, static_cast<uint16_t>(most)};
    const uint16_t mcb = static_cast<uint16_t>(segment - 1);
    const char last = next_free ? std::next(it)->signature : it->signature;
    if (paragraphs == most) {
        write_mcb(mcb, last, it->owner, paragraphs);
    } else if (paragraphs < most) {
        // What is left over (with the free neighbour, if any) becomes one free block.
        write_mcb(static_cast<uint16_t>(segment + paragraphs), last, 0,
                  static_cast<uint16_t>(most - paragraphs - 1));
        write_mcb(mcb, 'M', it->owner, paragraphs);
    }
    merge_free_blocks();
    return {DosError::None, segment, 0};
}

// --- Programs -------------------------------------------------------------

uint16_t Dos::start_program(std::string_view name, std::span<const uint8_t> image,
                            uint16_t extra_paragraphs) {
    const uint32_t paragraphs =
        kPspParagraphs + (uint32_t(image.size()) + 15) / 16 + uint32_t{extra_paragraphs};
    if (paragraphs > 0xFFFF) throw std::length_error(std::string(name) + " is too big to load");
    // The block is taken for DOS first and handed to the PSP once it is known.
    const Allocation a = allocate_for(static_cast<uint16_t>(paragraphs), kDosOwner);
    if (a.error != DosError::None)
        throw std::runtime_error("not enough memory to load " + std::string(name));
    const uint16_t psp = a.segment;
    const uint16_t mcb = static_cast<uint16_t>(psp - 1);
    const uint8_t* m = m_.mem.peek(uint32_t{mcb} << 4, 16);
    write_mcb(mcb, static_cast<char>(m[0]), psp, static_cast<uint16_t>(paragraphs));
    set_mcb_name(mcb, name);

    // The PSP: INT 20h at 0, the top of the program's memory at 2, the
    // vectors 22h to 24h as they were, the parent, no environment, an empty
    // command tail.
    uint8_t* p = m_.mem.poke(uint32_t{psp} << 4, 256);
    std::fill_n(p, 256, 0);
    auto put16 = [p](size_t at, uint16_t v) {
        p[at] = static_cast<uint8_t>(v);
        p[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    p[0] = 0xCD;
    p[1] = 0x20;
    put16(0x02, static_cast<uint16_t>(psp + paragraphs));
    for (uint8_t n = 0x22; n <= 0x24; ++n) {
        const FarPtr v = m_.vector(n);
        put16(0x0A + (n - 0x22) * 4, v.off);
        put16(0x0C + (n - 0x22) * 4, v.seg);
    }
    // A program started with none running is its own parent, as the first shell is.
    put16(0x16, current_psp() != 0 ? current_psp() : psp);
    // The command tail EXEC was given: its length, the characters, a CR.
    const size_t tail = std::min(pending_tail_.size(), kMaxTailBytes);
    p[0x80] = static_cast<uint8_t>(tail);
    std::copy_n(pending_tail_.data(), tail, p + 0x81);
    p[0x81 + tail] = 0x0D;
    pending_tail_.clear();
    if (!image.empty()) m_.mem.copy_in(FarPtr(program_segment(psp), 0), image.data(), image.size());
    programs_.push_back(psp);
    return psp;
}

void Dos::end_program(uint8_t code) {
    last_exit_code_ = static_cast<uint16_t>((ending_by_break_ ? 0x100 : 0) | code);
    ending_by_break_ = false;
    if (programs_.empty()) return;
    const uint16_t psp = programs_.back();
    programs_.pop_back();
    close_files_of(psp);
    for (const MemoryBlock& b : memory_blocks())
        if (b.owner == psp)
            write_mcb(static_cast<uint16_t>(b.segment - 1), b.signature, 0, b.paragraphs);
    merge_free_blocks();
    m_.free_routines_of(psp);
}

// --- EXEC -------------------------------------------------------------------

void Dos::add_program(ProgramFile program) {
    program.name = upper(program.name);
    program_files_.push_back(std::move(program));
}

uint64_t Dos::load_ns(uint32_t file_bytes) {
    return kDiskSeekNs + uint64_t{file_bytes} * 1'000'000'000 / kDiskBytesPerSecond;
}

DosError Dos::exec(std::string_view name, std::string_view tail) {
    if (const size_t slash = name.find_last_of("\\:"); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    const std::string wanted = upper(name);
    const ProgramFile* found = nullptr;
    // As COMMAND.COM looks: the name as given, then with .COM, then .EXE.
    for (const std::string& candidate : {wanted, wanted + ".COM", wanted + ".EXE"}) {
        for (const ProgramFile& p : program_files_)
            if (p.name == candidate) found = &p;
        if (found != nullptr) break;
    }
    if (found == nullptr || wanted.empty()) return DosError::FileNotFound;
    const ProgramFile program = *found;  // the table may grow while it runs
    m_.wait_until(m_.clock.now_ns() + load_ns(program.file_bytes));
    pending_tail_ = std::string(tail.substr(0, kMaxTailBytes));
    const size_t depth = programs_.size();
    try {
        program.main(m_);
    } catch (const ProgramExit&) {
        // Its end through 4Ch: back in the parent.
    }
    // A program that returned without ending through DOS ends here.
    while (programs_.size() > depth) end_program(0);
    pending_tail_.clear();
    return DosError::None;
}

void Dos::run_exec(Regs& r) {
    r.cf = false;
    if (r.al() != 0) return fail(r, DosError::InvalidFunction);
    const auto name = read_asciiz(m_.mem, FarPtr(r.ds, r.dx), kMaxPathBytes);
    if (!name) return fail(r, DosError::FileNotFound);
    const FarPtr tail_at =
        FarPtr::from_dword(m_.mem.read32(FarPtr(r.es, static_cast<uint16_t>(r.bx + 2))));
    const uint8_t length = std::min<uint8_t>(m_.mem.read8(tail_at), kMaxTailBytes);
    std::string tail;
    for (uint16_t i = 0; i < length; ++i)
        tail.push_back(static_cast<char>(m_.mem.read8(tail_at + static_cast<uint16_t>(1 + i))));
    const uint16_t ds = r.ds, es = r.es;
    if (const DosError e = exec(*name, tail); e != DosError::None) return fail(r, e);
    // EXEC keeps the caller's segment registers, as DOS restores them.
    r.ds = ds;
    r.es = es;
}

// --- Files ------------------------------------------------------------------

Dos::OpenFile* Dos::handle(uint16_t h) {
    if (h < kFirstFileHandle || size_t{h} - kFirstFileHandle >= files_.size()) return nullptr;
    OpenFile& f = files_[h - kFirstFileHandle];
    return f.file != nullptr ? &f : nullptr;
}

void Dos::close_files_of(uint16_t psp) {
    for (OpenFile& f : files_) {
        if (f.file != nullptr && f.owner == psp) {
            std::fclose(f.file);
            f = OpenFile{};
        }
    }
}

void Dos::open_file(Regs& r) {
    r.cf = false;
    if ((r.al() & 0x07) != 0) return fail(r, DosError::InvalidAccess);  // reading only
    const auto name = read_asciiz(m_.mem, FarPtr(r.ds, r.dx), kMaxPathBytes);
    const std::string path = name ? resolve(*name) : std::string();
    if (path.empty()) return fail(r, DosError::FileNotFound);
    size_t slot = 0;
    while (slot < files_.size() && files_[slot].file != nullptr) ++slot;
    if (slot >= kMaxOpenFiles) return fail(r, DosError::TooManyOpenFiles);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return fail(r, DosError::FileNotFound);
    if (slot == files_.size()) files_.emplace_back();
    files_[slot] = OpenFile{f, current_psp()};
    r.ax = static_cast<uint16_t>(kFirstFileHandle + slot);
}

void Dos::read_file(Regs& r) {
    r.cf = false;
    OpenFile* f = handle(r.bx);
    if (f == nullptr) return fail(r, DosError::InvalidHandle);
    // No more than fits before the end of the buffer's segment.
    const size_t room = 0x10000 - size_t{r.dx};
    std::vector<uint8_t> bytes(std::min<size_t>(r.cx, room));
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), f->file);
    if (got > 0) m_.mem.copy_in(FarPtr(r.ds, r.dx), bytes.data(), got);
    r.ax = static_cast<uint16_t>(got);
}

void Dos::write_handle(Regs& r) {
    r.cf = false;
    if (r.bx != 1 && r.bx != 2) return fail(r, DosError::InvalidHandle);
    const size_t n = std::min<size_t>(r.cx, 0x10000 - size_t{r.dx});
    for (size_t i = 0; i < n; ++i)
        write_standard_output(m_.mem.read8(FarPtr(r.ds, static_cast<uint16_t>(r.dx + i))));
    r.ax = static_cast<uint16_t>(n);
}

// 08h: standard input is the keyboard, through the BIOS.
void Dos::read_key(Regs& r) {
    if (scan_pending_) {
        scan_pending_ = false;
        r.set_al(pending_scan_);
        return;
    }
    Regs k = regs_ah(0x00);
    m_.interrupt(0x16, k);
    if (k.al() == 0 && k.ah() != 0) {
        scan_pending_ = true;
        pending_scan_ = k.ah();
    }
    r.set_al(k.al());
}

// --- Drives and folders -----------------------------------------------------

bool Dos::drive_exists(uint8_t drive) const {
    return std::any_of(mappings_.begin(), mappings_.end(),
                       [&](const Mapping& mp) { return mp.drive == drive; });
}

// A DOS path made absolute against the current drive and its folder: drive
// letter, then the folders from the root, upper case. None for a path DOS
// would refuse (a bad name, ".." above the root, longer than 47h can return).
std::optional<Dos::Path> Dos::full_path(std::string_view path) const {
    Path out{current_drive_, {}};
    if (path.size() >= 2 && path[1] == ':') {
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
        if (letter < 'A' || letter > 'Z') return std::nullopt;
        out.drive = static_cast<uint8_t>(letter - 'A');
        path.remove_prefix(2);
    }
    if (path.empty()) return std::nullopt;
    std::vector<std::string> parts;
    auto split_into = [&parts](std::string_view s) {
        for (size_t start = 0; start <= s.size();) {
            const size_t end = std::min(s.find_first_of("\\/", start), s.size());
            parts.push_back(std::string(s.substr(start, end - start)));
            start = end + 1;
        }
    };
    std::vector<std::string> folders;
    if (path[0] != '\\' && path[0] != '/') {
        parts.clear();
        split_into(std::string_view(drive_folder_[out.drive]).substr(1));
        for (const std::string& p : parts)
            if (!p.empty()) folders.push_back(p);
    }
    parts.clear();
    split_into(path);
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& p = parts[i];
        if (p.empty()) {
            // Only a leading separator or one trailing one.
            if (i == 0 || i + 1 == parts.size()) continue;
            return std::nullopt;
        }
        if (p == ".") continue;
        if (p == "..") {
            if (folders.empty()) return std::nullopt;
            folders.pop_back();
            continue;
        }
        if (!valid_component(p)) return std::nullopt;
        folders.push_back(upper(p));
    }
    out.folder = "\\";
    for (size_t i = 0; i < folders.size(); ++i) out.folder += (i ? "\\" : "") + folders[i];
    if (out.folder.size() - 1 >= kFolderBufferBytes) return std::nullopt;
    return out;
}

// The deepest mapped folder above a DOS folder (or it itself); none.
const Dos::Mapping* Dos::mapping_of(const Path& p) const {
    const Mapping* best = nullptr;
    for (const Mapping& mp : mappings_) {
        if (mp.drive != p.drive) continue;
        const bool above = mp.folder == "\\" || p.folder == mp.folder ||
                           (p.folder.starts_with(mp.folder) && p.folder[mp.folder.size()] == '\\');
        if (above && (best == nullptr || mp.folder.size() > best->folder.size())) best = &mp;
    }
    return best;
}

// The host folder of a DOS folder: its mapped folder's, then the host's own
// folders below that, matched as DOS names.
std::optional<std::string> Dos::host_folder_of(const Path& p) const {
    const Mapping* best = mapping_of(p);
    if (best == nullptr || !is_directory(best->host)) return std::nullopt;
    std::string host = best->host;
    std::string_view rest = std::string_view(p.folder).substr(best->folder.size());
    while (!rest.empty()) {
        if (rest[0] == '\\') rest.remove_prefix(1);
        const size_t end = std::min(rest.find('\\'), rest.size());
        const auto found = find_entry(host, rest.substr(0, end), true);
        if (!found) return std::nullopt;
        host = *found;
        rest.remove_prefix(end);
    }
    return host;
}

bool Dos::map_folder(std::string_view dos_folder, std::string host_folder) {
    if (dos_folder.size() < 3 || dos_folder[1] != ':' ||
        (dos_folder[2] != '\\' && dos_folder[2] != '/'))
        return false;  // only a full path names one folder whatever is current
    const auto p = full_path(dos_folder);
    if (!p) return false;
    std::erase_if(mappings_, [&](const Mapping& mp) {
        return mp.drive == p->drive && mp.folder == p->folder;
    });
    mappings_.push_back(Mapping{p->drive, p->folder, std::move(host_folder)});
    return true;
}

bool Dos::set_current_folder(std::string_view dos_path) {
    const auto p = full_path(dos_path);
    if (!p || !host_folder_of(*p)) return false;
    current_drive_ = p->drive;
    drive_folder_[p->drive] = p->folder;
    return true;
}

std::string Dos::current_folder() const {
    return std::string(1, static_cast<char>('A' + current_drive_)) + ":" +
           drive_folder_[current_drive_];
}

std::optional<std::string> Dos::current_host_folder() const {
    return host_folder_of(Path{current_drive_, drive_folder_[current_drive_]});
}

std::string Dos::resolve(std::string_view dos_name) const {
    // A current folder whose host folder went away resolves nothing.
    const auto host = current_host_folder();
    if (!host) return {};
    std::string file = resolve_dos_name(dos_name, *host);
    // A file opens only from inside its mapped folder: an entry that is a
    // link out of it (to the user's own files, say) opens nothing unless
    // links out are allowed.
    if (!file.empty() && !links_out_allowed_) {
        const Mapping* mp = mapping_of(Path{current_drive_, drive_folder_[current_drive_]});
        std::error_code ec;
        const std::filesystem::path real = std::filesystem::canonical(file, ec);
        const std::filesystem::path root =
            std::filesystem::canonical(mp->host.empty() ? "." : mp->host, ec);
        if (ec ||
            std::mismatch(root.begin(), root.end(), real.begin(), real.end()).first != root.end())
            return {};
    }
    return file;
}

std::string resolve_dos_name(std::string_view dos_name, const std::string& host_folder) {
    if (dos_name.empty() || dos_name == "." || dos_name == "..") return {};
    for (char c : dos_name) {
        if (c == '/' || c == '\\' || c == ':' || c == '\0') return {};
    }
    return find_entry(host_folder, dos_name, false).value_or(std::string());
}

// --- INT 21h ------------------------------------------------------------------

void Dos::write_standard_output(uint8_t byte) {
    m_.video.console_put(byte, VideoBios::kKeepAttr);
    if (HostLink* host = m_.host()) host->standard_output(m_, byte);
}

// The services by function number, each group in a routine of its own.
void Dos::int21(Regs& r) {
    switch (r.ah()) {
        case 0x02:
        case 0x08:
        case 0x09:
        case 0x0C:
            return console_call(r);
        case 0x0E:
        case 0x19:
        case 0x3B:
        case 0x47:
            return folder_call(r);
        case 0x25:
        case 0x35:
            return vector_call(r);
        case 0x3D:
        case 0x3E:
        case 0x3F:
        case 0x40:
            return file_call(r);
        case 0x48:
        case 0x49:
        case 0x4A:
            return memory_call(r);
        case 0x4B:
        case 0x4C:
        case 0x4D:
        case 0x62:
            return program_call(r);
        default:
            return fail(r, DosError::InvalidFunction);
    }
}

void Dos::console_call(Regs& r) {
    switch (r.ah()) {
        case 0x02:
            write_standard_output(r.dl());
            r.set_al(r.dl());
            break;
        case 0x08:
            read_key(r);
            break;
        case 0x09: {
            const FarPtr at(r.ds, r.dx);
            for (uint16_t i = 0; i < kMaxStringBytes; ++i) {
                const uint8_t c = m_.mem.read8(at + i);
                if (c == '$') break;
                write_standard_output(c);
            }
            r.set_al('$');
            break;
        }
        default:  // 0Ch
            m_.keyboard.clear();
            scan_pending_ = false;
            if (r.al() == 0x08) read_key(r);
            break;
    }
}

void Dos::folder_call(Regs& r) {
    switch (r.ah()) {
        case 0x0E:
            if (r.dl() < kDriveLetters && drive_exists(r.dl())) current_drive_ = r.dl();
            r.set_al(kDriveLetters);
            break;
        case 0x19:
            r.set_al(current_drive_);
            break;
        case 0x3B: {
            r.cf = false;
            const auto path = read_asciiz(m_.mem, FarPtr(r.ds, r.dx), kMaxPathBytes);
            const auto p = path ? full_path(*path) : std::nullopt;
            if (!p || !host_folder_of(*p)) return fail(r, DosError::PathNotFound);
            drive_folder_[p->drive] = p->folder;
            break;
        }
        default: {  // 47h
            r.cf = false;
            const uint8_t drive = r.dl() == 0 ? current_drive_ : static_cast<uint8_t>(r.dl() - 1);
            if (drive >= kDriveLetters || !drive_exists(drive))
                return fail(r, DosError::InvalidDrive);
            const std::string folder = drive_folder_[drive].substr(1);
            for (size_t i = 0; i <= folder.size(); ++i)
                m_.mem.write8(FarPtr(r.ds, static_cast<uint16_t>(r.si + i)),
                              i < folder.size() ? static_cast<uint8_t>(folder[i]) : 0);
            r.ax = 0x0100;
            break;
        }
    }
}

void Dos::vector_call(Regs& r) {
    if (r.ah() == 0x25) {
        m_.set_vector(r.al(), FarPtr(r.ds, r.dx));
        return;
    }
    const FarPtr v = m_.vector(r.al());  // 35h
    r.es = v.seg;
    r.bx = v.off;
}

void Dos::file_call(Regs& r) {
    switch (r.ah()) {
        case 0x3D:
            return open_file(r);
        case 0x3E: {
            r.cf = false;
            OpenFile* f = handle(r.bx);
            if (f == nullptr) return fail(r, DosError::InvalidHandle);
            std::fclose(f->file);
            *f = OpenFile{};
            return;
        }
        case 0x3F:
            return read_file(r);
        default:  // 40h
            return write_handle(r);
    }
}

void Dos::memory_call(Regs& r) {
    r.cf = false;
    if (r.ah() == 0x49) {
        if (const DosError e = free(r.es); e != DosError::None) fail(r, e);
        return;
    }
    const Allocation a = r.ah() == 0x48 ? allocate(r.bx) : resize(r.es, r.bx);
    if (a.error != DosError::None) {
        fail(r, a.error);
        if (a.error == DosError::NotEnoughMemory) r.bx = a.largest;
        return;
    }
    if (r.ah() == 0x48) r.ax = a.segment;
}

void Dos::program_call(Regs& r) {
    switch (r.ah()) {
        case 0x4B:
            return run_exec(r);
        case 0x4C:
            end_program(r.al());
            throw ProgramExit{r.al()};
        case 0x4D:
            r.ax = last_exit_code_;
            last_exit_code_ = 0;  // DOS hands the code out once
            return;
        default:  // 62h
            r.bx = current_psp();
            return;
    }
}

}  // namespace pc
