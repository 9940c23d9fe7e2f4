#pragma once

namespace velorix {

/// The height of a client area `clientWidth` wide that keeps the picture's
/// aspect ratio: clientWidth × pictureHeight / pictureWidth rounded to the
/// nearest integer, halves to the even neighbour. 0 for a picture without
/// size or a width below 1.
int clientHeightForWidth(int clientWidth, int pictureWidth, int pictureHeight);

} // namespace velorix
