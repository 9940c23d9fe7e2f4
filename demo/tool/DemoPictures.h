#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace velorix::demo {

/// The demo course's pictures, drawn by formula and written by libjpeg:
///   drawing   640 × 480, baseline: fits the screen at full size
///   map       6000 × 4000, progressive: a scanned map of 24 megapixels
///   panorama  16384 × 512, baseline: too wide even at 1/8
///   photo     3000 × 2000, baseline: a photograph
///   vocab     800 × 600, baseline: a vocabulary illustration
QStringList pictureKinds();

/// The JPEG file of `kind`; empty for an unknown kind.
QByteArray demoPicture(const QString &kind);

} // namespace velorix::demo
