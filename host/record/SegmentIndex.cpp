#include "host/record/SegmentIndex.h"

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "host/base/AtomicFile.h"
#include "host/base/FileMode.h"
#include "host/record/FragmentReader.h"
#include "host/record/SegmentFiles.h"

namespace qvhost {

namespace {

constexpr const char* kHeader = "qvhost segment index 1";
constexpr const char* kPart = ".mp4.part";

int64_t mtimeOf(const struct stat& st)
{
    return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

uint32_t hashOf(const std::string& bytes)
{
    uint32_t hash = 2166136261u; // FNV-1a
    for (const char c : bytes)
        hash = (hash ^ uint8_t(c)) * 16777619u;
    return hash;
}

int64_t microsOf(int64_t ticks, uint32_t timescale)
{
    return timescale ? ticks * 1000000 / int64_t(timescale) : 0;
}

bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

double SegmentIndex::Entry::seconds() const
{
    int64_t total = 0;
    for (const Piece& p : pieces)
        total += p.endUs - p.startUs;
    return double(total) / 1e6;
}

SegmentIndex::SegmentIndex(std::string folder)
    : folder_(std::move(folder))
{
}

bool SegmentIndex::isSegmentName(const std::string& name)
{
    // YYYYMMDDTHHMMSSZ, an optional -N, .mp4, an optional .part.
    if (name.size() < 20 || name[8] != 'T' || name[15] != 'Z')
        return false;
    for (std::size_t i = 0; i < 15; ++i)
        if (i != 8 && !std::isdigit(static_cast<unsigned char>(name[i])))
            return false;
    std::string rest = name.substr(16);
    if (endsWith(rest, ".part"))
        rest.resize(rest.size() - 5);
    if (!endsWith(rest, ".mp4"))
        return false;
    rest.resize(rest.size() - 4);
    if (rest.empty())
        return true;
    return rest.size() >= 2 && rest.size() <= 5 && rest[0] == '-'
        && std::all_of(
            rest.begin() + 1, rest.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

SegmentIndex::Entry SegmentIndex::scan(const std::string& folder, const std::string& name)
{
    Entry entry;
    entry.name = name;
    entry.open = endsWith(name, kPart);
    entry.originUs = SegmentFiles::startOf(name).value_or(0) * 1000000;
    const std::string path = folder + "/" + name;
    FragmentReader reader(path);
    struct stat st { };
    if (!reader.isOpen() || ::fstat(reader.fd(), &st) != 0) {
        entry.damaged = true;
        return entry;
    }
    entry.bytes = uint64_t(st.st_size);
    entry.mtimeNs = mtimeOf(st);
    if (!reader.readHeader()) {
        entry.damaged = true;
        return entry;
    }
    entry.timescale = reader.timescale();
    entry.description = hashOf(reader.description());

    struct Run {
        uint64_t decode;
        std::vector<uint32_t> durations;
    };
    std::vector<Run> runs;
    std::vector<uint32_t> all;
    bool first = true;
    int64_t firstOffset = 0;
    while (const auto fragment = reader.next()) {
        if (first) {
            const FragmentReader::Sample& s = fragment->samples.front();
            firstOffset = s.offset;
            // The producer's clock when the file has it, else the name's
            // second for the first picture.
            if (fragment->wallUs) {
                entry.precise = true;
                entry.originUs = *fragment->wallUs - microsOf(fragment->wallMedia, entry.timescale);
            } else {
                entry.originUs -= microsOf(int64_t(fragment->decode) + s.offset, entry.timescale);
            }
            first = false;
        }
        Run run { fragment->decode, {} };
        for (const FragmentReader::Sample& s : fragment->samples) {
            run.durations.push_back(s.duration);
            all.push_back(s.duration);
        }
        runs.push_back(std::move(run));
    }
    if (runs.empty()) {
        entry.damaged = true;
        return entry;
    }
    std::nth_element(all.begin(), all.begin() + all.size() / 2, all.end());
    const int64_t usual = std::max<int64_t>(all[all.size() / 2], 1);
    const int64_t join = int64_t(kJoinUs) * entry.timescale / 1000000;
    // The pictures' times: decode times run ahead of them by the first
    // picture's offset where B-frames follow it.
    const int64_t shift = runs.empty() ? 0 : firstOffset;
    const auto wall = [&](int64_t ticks) { return entry.originUs + microsOf(ticks + shift, entry.timescale); };

    int64_t pieceStart = int64_t(runs.front().decode);
    int64_t at = pieceStart;
    for (const Run& run : runs) {
        // A fragment that does not begin where the last one ended.
        if (std::llabs(int64_t(run.decode) - at) > join) {
            entry.pieces.push_back({ wall(pieceStart), wall(at) });
            pieceStart = int64_t(run.decode);
        }
        at = int64_t(run.decode);
        for (const uint32_t d : run.durations) {
            if (d > kHoleFactor * usual && int64_t(d) - usual > join) {
                entry.pieces.push_back({ wall(pieceStart), wall(at + usual) });
                pieceStart = at + d;
            }
            at += d;
        }
    }
    if (at > pieceStart)
        entry.pieces.push_back({ wall(pieceStart), wall(at) });
    return entry;
}

bool SegmentIndex::load()
{
    const int fd = ::open((folder_ + "/" + kFileName).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::string text;
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, std::size_t(n));
    ::close(fd);
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kHeader)
        return false;
    std::vector<Entry> entries;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Entry e;
        std::string flags, pieces;
        if (!(fields >> e.name >> e.bytes >> e.mtimeNs >> flags >> std::hex >> e.description >> std::dec >> e.timescale
                >> e.originUs)
            || !isSegmentName(e.name))
            return false;
        e.damaged = flags.find('d') != std::string::npos;
        e.precise = flags.find('p') != std::string::npos;
        Piece p;
        char dash = 0;
        while (fields >> p.startUs >> dash >> p.endUs) {
            if (dash != '-' || p.endUs < p.startUs)
                return false;
            e.pieces.push_back(p);
        }
        entries.push_back(std::move(e));
    }
    entries_ = std::move(entries);
    return true;
}

void SegmentIndex::save() const
{
    std::string text = std::string(kHeader) + "\n";
    for (const Entry& e : entries_) {
        if (e.open)
            continue;
        char head[160];
        std::snprintf(head, sizeof head, " %llu %lld %s%s %x %u %lld", static_cast<unsigned long long>(e.bytes),
            static_cast<long long>(e.mtimeNs), e.damaged ? "d" : "-", e.precise ? "p" : "", e.description, e.timescale,
            static_cast<long long>(e.originUs));
        text += e.name + head;
        for (const Piece& p : e.pieces)
            text += " " + std::to_string(p.startUs) + "-" + std::to_string(p.endUs);
        text += "\n";
    }
    // A cache: one that cannot be written is made again next time.
    std::string error;
    AtomicFile::write(folder_ + "/" + kFileName, text, FileMode::get(), error);
}

void SegmentIndex::refresh()
{
    struct stat folderStat { };
    if (::lstat(folder_.c_str(), &folderStat) != 0 || !S_ISDIR(folderStat.st_mode)) {
        entries_.clear();
        folderMtimeNs_ = -1;
        return;
    }
    const bool verify = !loaded_;
    bool fromFile = true;
    if (!loaded_) {
        loaded_ = true;
        fromFile = load();
        if (!fromFile)
            entries_.clear();
    }
    // The segment being written grows without touching the folder.
    bool openGrew = false;
    for (const Entry& e : entries_) {
        struct stat st { };
        if (e.open && (::lstat((folder_ + "/" + e.name).c_str(), &st) != 0 || uint64_t(st.st_size) != e.bytes))
            openGrew = true;
    }
    if (!verify && !openGrew && mtimeOf(folderStat) == folderMtimeNs_)
        return;
    folderMtimeNs_ = mtimeOf(folderStat);

    std::map<std::string, Entry> known;
    for (Entry& e : entries_)
        known.emplace(e.name, std::move(e));
    std::vector<Entry> now;
    bool changed = false;
    DIR* dir = ::opendir(folder_.c_str());
    if (!dir) {
        entries_.clear();
        return;
    }
    while (const dirent* d = ::readdir(dir)) {
        const std::string name = d->d_name;
        if (!isSegmentName(name))
            continue;
        const auto found = known.find(name);
        // Finished segments do not change: only the first pass checks them.
        if (found != known.end() && !verify && !found->second.open) {
            now.push_back(std::move(found->second));
            known.erase(found);
            continue;
        }
        struct stat st { };
        if (::lstat((folder_ + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (found != known.end() && found->second.bytes == uint64_t(st.st_size)
            && found->second.mtimeNs == mtimeOf(st)) {
            now.push_back(std::move(found->second));
            known.erase(found);
            continue;
        }
        now.push_back(scan(folder_, name));
        changed |= !now.back().open;
    }
    ::closedir(dir);
    for (const auto& [name, e] : known)
        changed |= !e.open;
    std::sort(now.begin(), now.end(), [](const Entry& a, const Entry& b) {
        return a.startUs() != b.startUs() ? a.startUs() < b.startUs() : a.name < b.name;
    });
    entries_ = std::move(now);
    if (changed || !fromFile)
        save();
}

std::vector<SegmentIndex::Span> SegmentIndex::spans(int64_t fromUs, int64_t toUs) const
{
    std::vector<Span> all;
    uint32_t description = 0;
    bool precise = true;
    for (const Entry& e : entries_) {
        if (e.damaged)
            continue;
        for (const Piece& p : e.pieces) {
            const int64_t join = precise && e.precise ? kJoinUs : kJoinUs + 1000000;
            if (!all.empty() && e.description == description && p.startUs >= all.back().endUs - join
                && p.startUs <= all.back().endUs + join)
                all.back().endUs = std::max(all.back().endUs, p.endUs);
            else
                all.push_back({ p.startUs, p.endUs });
        }
        description = e.description;
        precise = e.precise;
    }
    std::vector<Span> found;
    for (const Span& s : all)
        if (s.endUs > fromUs && s.startUs < toUs)
            found.push_back(s);
    return found;
}

} // namespace qvhost
