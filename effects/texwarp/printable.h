// Text from outside (file names, the image library's messages, which may
// quote bytes of a file) made safe to print on a terminal or into a log.
#pragma once

#include <string>

// The text with every byte that could steer a terminal or split a line
// written as \xHH: C0 controls (newline, escape, ...), DEL, the C1 controls
// U+0080..U+009F in their UTF-8 form, and bytes that are no valid UTF-8.
// A backslash is written as \\ so that the escapes are unambiguous. Other
// UTF-8 text (accented letters, CJK, ...) is kept as it is.
std::string printable(const std::string& text);
