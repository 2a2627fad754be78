#pragma once
// A fresh folder under /tmp for one test, removed with what it holds.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace qvhost::test {

class TempFolder {
public:
    TempFolder()
    {
        std::string name = "/tmp/qvhost-test-XXXXXX";
        if (::mkdtemp(name.data()))
            path_ = name;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

} // namespace qvhost::test
