#include "host/health/LinkHistoryFile.h"

#include <cstdio>
#include <stdexcept>

#include "host/base/StoredFile.h"
#include "host/health/EpisodeRules.h"

namespace qvhost {

namespace {

constexpr std::string_view kMagic = "QVLINK1\n";
constexpr std::size_t kBucketBytes = 36;
// The file's bucket holds the memory's fields, each at its own width.
static_assert(sizeof(LinkHistory::Bucket) == kBucketBytes);
constexpr std::size_t kHashBytes = 8;
// More cameras than any site has: a count beyond it is a damaged file.
constexpr uint32_t kMaxCameras = 65536;

uint64_t fnv1a(std::string_view bytes)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : bytes) {
        hash ^= static_cast<uint8_t>(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

template <typename T> void put(std::string& out, T value)
{
    for (std::size_t i = 0; i < sizeof(T); ++i)
        out.push_back(static_cast<char>((static_cast<uint64_t>(value) >> (8 * i)) & 0xFF));
}

class Reader {
public:
    explicit Reader(std::string_view bytes)
        : bytes_(bytes)
    {
    }

    template <typename T> T take(const char* what)
    {
        const std::string_view raw = text(sizeof(T), what);
        uint64_t value = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            value |= uint64_t { static_cast<uint8_t>(raw[i]) } << (8 * i);
        return static_cast<T>(value);
    }

    std::string_view text(std::size_t n, const char* what)
    {
        if (bytes_.size() - at_ < n)
            throw std::runtime_error(std::string("the file ends inside ") + what);
        const std::string_view part = bytes_.substr(at_, n);
        at_ += n;
        return part;
    }

    bool atEnd() const { return at_ == bytes_.size(); }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

void putBucket(std::string& out, const LinkHistory::Bucket& b)
{
    put(out, b.minute);
    put(out, b.frames);
    put(out, b.bytes);
    put(out, b.dropMarks);
    put(out, b.strengthSum);
    put(out, b.qualitySum);
    put(out, b.keyframes);
    put(out, b.samples);
    put(out, b.signalSamples);
    put(out, b.presentSamples);
    put(out, b.strengthMin);
    put(out, b.strengthMax);
    put(out, b.qualityMin);
    put(out, b.qualityMax);
}

LinkHistory::Bucket takeBucket(Reader& in)
{
    LinkHistory::Bucket b;
    const char* what = "a bucket";
    b.minute = in.take<uint32_t>(what);
    b.frames = in.take<uint32_t>(what);
    b.bytes = in.take<uint32_t>(what);
    b.dropMarks = in.take<uint32_t>(what);
    b.strengthSum = in.take<uint32_t>(what);
    b.qualitySum = in.take<uint32_t>(what);
    b.keyframes = in.take<uint16_t>(what);
    b.samples = in.take<uint16_t>(what);
    b.signalSamples = in.take<uint16_t>(what);
    b.presentSamples = in.take<uint16_t>(what);
    b.strengthMin = in.take<uint8_t>(what);
    b.strengthMax = in.take<uint8_t>(what);
    b.qualityMin = in.take<uint8_t>(what);
    b.qualityMax = in.take<uint8_t>(what);
    if (b.minute == 0 || b.signalSamples > b.samples || b.presentSamples > b.samples || b.strengthMin > b.strengthMax
        || b.qualityMin > b.qualityMax || b.strengthMax > 100 || b.qualityMax > 100)
        throw std::runtime_error("a bucket holds impossible figures");
    return b;
}

} // namespace

LinkHistoryFile::LinkHistoryFile(std::string path)
    : path_(std::move(path))
{
}

std::string LinkHistoryFile::serialize(const Records& records)
{
    std::string out(kMagic);
    put(out, static_cast<uint32_t>(records.size()));
    for (const auto& [id, record] : records) {
        put(out, static_cast<uint16_t>(id.size()));
        out += id;
        const std::string state = record.state.dump();
        put(out, static_cast<uint32_t>(state.size()));
        out += state;
        const std::vector<LinkHistory::Bucket> buckets = record.history.all();
        put(out, static_cast<uint16_t>(buckets.size()));
        for (const LinkHistory::Bucket& b : buckets)
            putBucket(out, b);
    }
    put(out, fnv1a(out));
    return out;
}

LinkHistoryFile::Records LinkHistoryFile::parse(const std::string& bytes)
{
    if (bytes.size() < kMagic.size() + kHashBytes || std::string_view(bytes).substr(0, kMagic.size()) != kMagic)
        throw std::runtime_error("not a link history file");
    const std::string_view body = std::string_view(bytes).substr(0, bytes.size() - kHashBytes);
    if (Reader(std::string_view(bytes).substr(body.size())).take<uint64_t>("the hash") != fnv1a(body))
        throw std::runtime_error("the hash does not match the content");
    Reader in(body.substr(kMagic.size()));
    const auto cameras = in.take<uint32_t>("the camera count");
    if (cameras > kMaxCameras)
        throw std::runtime_error("too many cameras");
    Records records;
    for (uint32_t n = 0; n < cameras; ++n) {
        const auto idLength = in.take<uint16_t>("a camera id");
        const std::string id(in.text(idLength, "a camera id"));
        if (id.empty() || records.count(id))
            throw std::runtime_error("an empty or repeated camera id");
        const auto stateLength = in.take<uint32_t>("an episode state");
        Record& record = records[id];
        record.state = nlohmann::json::parse(in.text(stateLength, "an episode state"));
        // The rules' own check of the shape.
        EpisodeRules(id, {}, 0).restore(record.state);
        const auto buckets = in.take<uint16_t>("the bucket count");
        if (buckets > LinkHistory::kMinutes)
            throw std::runtime_error("more buckets than minutes in a day");
        for (uint16_t b = 0; b < buckets; ++b)
            record.history.put(takeBucket(in));
    }
    if (!in.atEnd())
        throw std::runtime_error("bytes after the last camera");
    return records;
}

LinkHistoryFile::LoadResult LinkHistoryFile::load(Records& records)
{
    records.clear();
    error_.clear();
    keptAs_.clear();
    std::string bytes;
    if (const StoredFile::Read read = StoredFile::read(path_, bytes, error_); read != StoredFile::Read::Done)
        return read == StoredFile::Read::Missing ? LoadResult::Missing : LoadResult::Unreadable;
    try {
        records = parse(bytes);
        return LoadResult::Loaded;
    } catch (const std::exception& e) {
        records.clear();
        error_ = e.what();
    }
    keptAs_ = StoredFile::setAside(path_, error_);
    if (keptAs_.empty())
        return LoadResult::Unreadable;
    return LoadResult::Malformed;
}

} // namespace qvhost
