#pragma once
// The host's words for the plug-in's result codes of parameter reads and
// writes.

namespace qvhost {

const char* resultText(int code);

} // namespace qvhost
