#pragma once
// A plain table with aligned columns: a header row, then the rows, each
// column as wide as its widest cell, two spaces between columns.

#include <cstdio>
#include <string>
#include <vector>

namespace ite::tool {

class TextTable {
public:
    explicit TextTable(std::vector<std::string> header);

    // Missing cells print empty; surplus ones are ignored.
    void add(std::vector<std::string> row);
    bool empty() const { return rows_.empty(); }
    // Every line indented by `indent` spaces; no trailing blanks.
    void print(std::FILE* out, int indent = 0) const;

private:
    std::vector<std::string> header_;
    std::vector<std::vector<std::string>> rows_;
};

} // namespace ite::tool
