#include "host/record/RecordingIndex.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

#include "platform/MutexLocker.h"

namespace qvhost {

namespace {

bool isFolder(const std::string& path)
{
    struct stat st { };
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> namesIn(const std::string& path)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(path.c_str());
    if (!dir)
        return names;
    while (const dirent* d = ::readdir(dir)) {
        const std::string name = d->d_name;
        if (name != "." && name != ".." && name[0] != '.')
            names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// The encoder folders are named by their number alone.
std::optional<int> encoderOf(const std::string& name)
{
    if (name.empty() || name.size() > 2 || !std::all_of(name.begin(), name.end(), ::isdigit))
        return std::nullopt;
    return std::stoi(name);
}

} // namespace

RecordingIndex::RecordingIndex(std::string outDir)
    : outDir_(std::move(outDir))
{
}

std::vector<RecordingIndex::Folder> RecordingIndex::folders() const
{
    std::vector<Folder> found;
    for (const std::string& camera : namesIn(outDir_)) {
        const std::string cameraPath = outDir_ + "/" + camera;
        if (!isFolder(cameraPath))
            continue;
        for (const std::string& encoder : namesIn(cameraPath)) {
            const auto number = encoderOf(encoder);
            const std::string path = cameraPath + "/" + encoder;
            if (number && isFolder(path))
                found.push_back({ camera, *number, path });
        }
    }
    return found;
}

std::vector<std::pair<std::string, int>> RecordingIndex::encoders() const
{
    std::vector<std::pair<std::string, int>> found;
    for (const Folder& f : folders())
        found.emplace_back(f.camera, f.encoder);
    return found;
}

SegmentIndex* RecordingIndex::indexOf(const std::string& camera, const std::string& encoder)
{
    for (const Folder& f : folders()) {
        if (f.camera != camera || std::to_string(f.encoder) != encoder)
            continue;
        SegmentIndex& index = indexes_.try_emplace(f.path, f.path).first->second;
        index.refresh();
        return &index;
    }
    return nullptr;
}

RecordingIndex::Page RecordingIndex::finished(std::size_t offset, std::size_t limit)
{
    ite::MutexLocker lock(mutex_);
    struct Ref {
        const Folder* folder;
        const SegmentIndex::Entry* entry;
    };
    const std::vector<Folder> all = folders();
    std::vector<Ref> refs;
    for (const Folder& f : all) {
        SegmentIndex& index = indexes_.try_emplace(f.path, f.path).first->second;
        index.refresh();
        for (const SegmentIndex::Entry& e : index.entries())
            if (!e.open)
                refs.push_back({ &f, &e });
    }
    // Newest first: by the name's start, then camera and encoder.
    std::sort(refs.begin(), refs.end(), [](const Ref& a, const Ref& b) {
        if (a.entry->name != b.entry->name)
            return a.entry->name > b.entry->name;
        return std::tie(a.folder->camera, a.folder->encoder) < std::tie(b.folder->camera, b.folder->encoder);
    });
    Page page;
    page.total = refs.size();
    for (std::size_t i = offset; i < refs.size() && page.rows.size() < limit; ++i)
        page.rows.push_back({ refs[i].folder->camera, refs[i].folder->encoder, *refs[i].entry });
    return page;
}

std::optional<RecordingIndex::Segment> RecordingIndex::find(
    const std::string& camera, const std::string& encoder, const std::string& name)
{
    ite::MutexLocker lock(mutex_);
    const SegmentIndex* index = indexOf(camera, encoder);
    if (!index)
        return std::nullopt;
    for (const SegmentIndex::Entry& e : index->entries())
        if (!e.open && e.name == name)
            return Segment { index->folder() + "/" + e.name, e };
    return std::nullopt;
}

std::optional<std::vector<SegmentIndex::Span>> RecordingIndex::spans(
    const std::string& camera, const std::string& encoder, int64_t fromUs, int64_t toUs)
{
    ite::MutexLocker lock(mutex_);
    const SegmentIndex* index = indexOf(camera, encoder);
    if (!index)
        return std::nullopt;
    return index->spans(fromUs, toUs);
}

std::optional<std::vector<RecordingIndex::Segment>> RecordingIndex::segments(
    const std::string& camera, const std::string& encoder, int64_t fromUs, int64_t toUs)
{
    ite::MutexLocker lock(mutex_);
    const SegmentIndex* index = indexOf(camera, encoder);
    if (!index)
        return std::nullopt;
    std::vector<Segment> found;
    for (const SegmentIndex::Entry& e : index->entries())
        if (!e.damaged && !e.pieces.empty() && e.endUs() > fromUs && e.startUs() < toUs)
            found.push_back({ index->folder() + "/" + e.name, e });
    return found;
}

} // namespace qvhost
