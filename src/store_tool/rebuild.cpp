// kelp-store pack and rebuild: the pack-file round trip of `kelp -r`.
//
// pack writes the pack file (NAME.kpk beside the file, or --output) and leaves the record file as
// it is. rebuild with --in-place is `kelp -r FILE`: the file is packed and rebuilt, and the
// rebuilt file takes its place only when it is complete. Without --in-place the file is copied
// as it stands (under its lock) to the output and the copy is rebuilt; the original is only read.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <vector>

#include "commands.h"
#include "persist/pack.h"
#include "persist/pack_writer.h"
#include "persist/progress.h"
#include "store/dos_name.h"
#include "store/os_file.h"
#include "store/record_blocks.h"
#include "store/record_pages.h"

namespace kelp::store_tool {

namespace {

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// NAME-rebuilt.klp beside NAME.klp.
std::string default_output(const std::string& path) {
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + "-rebuilt";
    return path.substr(0, dot) + "-rebuilt" + path.substr(dot);
}

// The record file's bytes as it stands, written to a new file at `to`.
bool copy_file(Extent* x, const std::string& to) {
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    uint64_t length = pages_length(x);
    std::vector<uint8_t> buf(kTransferBytes);
    for (uint64_t at = 0; at < length;) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(buf.size(), length - at));
        if (!read_unit(x, static_cast<uint32_t>(at / kUnitSize), n, buf.data())) return false;
        out.write(reinterpret_cast<const char*>(buf.data()), static_cast<std::streamsize>(n));
        at += n;
    }
    out.close();
    return static_cast<bool>(out);
}

}  // namespace

int run_pack(const Options& o, Session& s) {
    Extent* x = s.file();
    DosName pack = o.output.empty() ? pack_file_name(x) : resolve_file_name(o.output.c_str());
    if (!pack.valid()) {
        std::fprintf(stderr, "kelp-store: %s: not a usable file name\n", o.output.c_str());
        return kExitUsage;
    }
    s.lock();
    Progress progress;
    PackCounts counts;
    bool ok = write_pack_file(x, pack, &progress, &counts);
    s.unlock();
    print_errors(s.path(), s.take_errors());
    if (!ok) return kExitFound;
    std::printf("%s: %u records (%u referred to), %u index entries\n", pack.host.c_str(), counts.records,
                counts.referred, counts.entries);
    return kExitOk;
}

int run_rebuild(const Options& o, Session& s) {
    std::string target = s.path();
    if (!o.in_place) {
        target = o.output.empty() ? default_output(s.path()) : o.output;
        if (exists(target)) {
            std::fprintf(stderr, "kelp-store: %s exists; remove it or name another with --output\n", target.c_str());
            return kExitUsage;
        }
        s.lock();
        bool copied = copy_file(s.file(), target);
        s.unlock();
        if (!copied) {
            std::fprintf(stderr, "kelp-store: %s: cannot be written\n", target.c_str());
            std::remove(target.c_str());
            return kExitFound;
        }
        set_record_files_read_only(false);
        if (!s.add_file(target)) {
            print_errors(target, s.take_errors());
            return kExitFound;
        }
    }
    bool ok = rebuild_current_file();
    print_errors(target, s.take_errors());
    if (!ok || s.failed()) {
        std::fprintf(stderr, "kelp-store: %s: the rebuild failed; %s\n", target.c_str(),
                     o.in_place ? "the file is as it was" : "the original is untouched");
        return kExitFound;
    }
    std::printf("%s: rebuilt\n", target.c_str());
    return kExitOk;
}

}  // namespace kelp::store_tool
