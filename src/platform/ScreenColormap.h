#pragma once

namespace velorix {

/// Makes every window of this process that uses the screen's default visual
/// use the screen's default colormap as well.
///
/// Qt gives each X window a colormap of its own even when its visual is the
/// root's. Nothing on the screen changes (the visual is TrueColor), but
/// capture tools that honour colormaps (xwd and others built on its
/// multi-visual reader) then read two overlapping windows of ours through
/// the lower one and show the upper one black. With the screen's colormap the
/// screen reads as one image, as it shows. Call once, after the application
/// object exists; a no-op off X11.
void useScreenColormap();

} // namespace velorix
