#pragma once

namespace velorix {

/// Chooses Qt Multimedia's GStreamer backend unless the environment names
/// one already. Must run before the first media object is made; later calls
/// do nothing.
void selectMediaBackend();

} // namespace velorix
