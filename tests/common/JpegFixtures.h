#pragma once

#include <QByteArray>

namespace velorix::test {

/// A small picture written by libjpeg: a gradient in grey (1 component) or
/// colour (3), baseline or progressive.
QByteArray jpegPicture(int width, int height, int components, bool progressive = false);

} // namespace velorix::test
