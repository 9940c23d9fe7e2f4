#pragma once

namespace velorix {

/// The render test's bound when none is set: no file holds the course up
/// for longer.
constexpr int DefaultVideoRenderTestMs = 5000;

} // namespace velorix
