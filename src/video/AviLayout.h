#pragma once

#include <QtGlobal>

class QIODevice;

namespace velorix {

/// What the chunk layout of a file says about it as an AVI file.
enum class AviLayout {
    NotAvi,   ///< no "RIFF" … "AVI " signature: some other kind of file
    Damaged,  ///< an AVI file without its headers, or without any movie data
    Plausible ///< headers ("hdrl" with "avih") and movie data ("movi") present
};

/// Reads the top-level chunk headers of `file` (open for reading, random
/// access), never the data in between, at most `maxChunks` of them. A movie
/// list cut short by the end of the file still counts when it holds data:
/// such a file plays up to where it ends. Never throws.
AviLayout inspectAviLayout(QIODevice &file, int maxChunks = 4096);

} // namespace velorix
