#include "VideoSize.h"

namespace velorix {

int clientHeightForWidth(int clientWidth, int pictureWidth, int pictureHeight)
{
    if (clientWidth <= 0 || pictureWidth <= 0 || pictureHeight <= 0)
        return 0;
    // Exact in integers: no floating-point tie may go the wrong way.
    const long long product = static_cast<long long>(clientWidth) * pictureHeight;
    long long quotient = product / pictureWidth;
    const long long twiceRest = 2 * (product % pictureWidth);
    if (twiceRest > pictureWidth || (twiceRest == pictureWidth && quotient % 2 != 0))
        ++quotient;
    return quotient > 0x7fffffffLL ? 0x7fffffff : static_cast<int>(quotient);
}

} // namespace velorix
