#pragma once
// The XML text that tells the host which advanced parameters a camera has:
// a one-line template made from the parameter table, with its id and label
// placeholders then filled in.

#include <string>

namespace ite {

// The template: every id between braces, every label list as its
// placeholder.
std::string descriptionTemplate();

// The template with each id placeholder replaced by its id, in table order,
// then each label placeholder by its labels joined with commas.
std::string finishedDescription();

} // namespace ite
