/*
 * Keeps one record file per conflicted path, named by a hash of that path. Loading, saving and
 * removing all build the name through file_of, so they agree on it; pruning goes the other way and
 * reads the path out of each record, as the hash cannot be turned back. A record that is
 * unreadable or damaged counts as no record, not as an error.
 */
#include "record_store.hpp"

#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <set>

#include "file_write.hpp"
#include "olvex/errors.hpp"
#include "olvex/json/reader.hpp"

namespace olvex::front {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// A stable name for a path's record file (FNV-1a, 64 bits); the record itself holds the path,
// so that two paths of one name cannot be taken for each other.
std::string file_key(std::string_view path) {
    // The hash is spelled out because a later run must arrive at the same file name, which
    // std::hash does not promise.
    std::uint64_t h = 14695981039346656037ull;
    for (const char c : path) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    std::string out(16, '0');
    // Digits are filled in from the right, four bits each, so 0xab becomes fourteen zeros and
    // "ab". The length is fixed at 16, which prune relies on.
    for (int i = 15; i >= 0; --i, h >>= 4) out[static_cast<std::size_t>(i)] = kHex[h & 15];
    return out;
}

}  // namespace

std::string RecordStore::file_of(const std::string& path, const char* suffix) const {
    return dir_ + "/" + file_key(path) + suffix;
}

std::optional<ResolveRecord> RecordStore::load(const std::string& path) const {
    std::string text;
    try {
        text = json::read_file_bytes(file_of(path, ".json"));
    } catch (const Error&) {
        return std::nullopt;
    }
    std::optional<ResolveRecord> r = parse_record(text);
    if (!r || r->path != path) return std::nullopt;
    return r;
}

void RecordStore::save(const ResolveRecord& record) const {
    replace_with(file_of(record.path, ".json"), record_text(record), new_file_mode(false));
}

void RecordStore::remove(const std::string& path) const { ::unlink(file_of(path, ".json").c_str()); }

void RecordStore::prune(const std::vector<std::string>& keep) const {
    const std::set<std::string> kept(keep.begin(), keep.end());
    DIR* dir = ::opendir(dir_.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // Sixteen digits and ".json" make 21 characters; the ".replaced" copies have 25 and are
        // therefore left in place.
        if (name.size() != 21 || name.substr(16) != ".json") continue;
        std::string text;
        try {
            text = json::read_file_bytes(dir_ + "/" + name);
        } catch (const Error&) {
            continue;
        }
        const std::optional<ResolveRecord> r = parse_record(text);
        // A record that can be read but not parsed goes too, while one that cannot be read was
        // skipped above.
        if (!r || !kept.contains(r->path)) stale.push_back(dir_ + "/" + name);
    }
    ::closedir(dir);
    // Deleting waits until the folder is closed, since POSIX leaves open how readdir treats
    // entries removed during the walk.
    for (const std::string& file : stale) ::unlink(file.c_str());
}

std::string RecordStore::copy_path(const std::string& path) const { return file_of(path, ".replaced"); }

}  // namespace olvex::front
