#include "tools/it930x-tool/TextTable.h"

#include <algorithm>

namespace ite::tool {

TextTable::TextTable(std::vector<std::string> header)
    : header_(std::move(header))
{
}

void TextTable::add(std::vector<std::string> row)
{
    row.resize(header_.size());
    rows_.push_back(std::move(row));
}

void TextTable::print(std::FILE* out, int indent) const
{
    std::vector<std::size_t> widths(header_.size());
    for (std::size_t c = 0; c < header_.size(); ++c) {
        widths[c] = header_[c].size();
        for (const auto& row : rows_)
            widths[c] = std::max(widths[c], row[c].size());
    }
    const auto line = [&](const std::vector<std::string>& cells) {
        std::string text(static_cast<std::size_t>(indent), ' ');
        for (std::size_t c = 0; c < cells.size(); ++c) {
            text += cells[c];
            if (c + 1 < cells.size())
                text.append(widths[c] - cells[c].size() + 2, ' ');
        }
        text.erase(text.find_last_not_of(' ') + 1);
        std::fprintf(out, "%s\n", text.c_str());
    };
    line(header_);
    for (const auto& row : rows_)
        line(row);
}

} // namespace ite::tool
