#pragma once

#include <QByteArray>

namespace velorix {

/// A movie's requests to be printed, as AVM1 makes them: a get-URL action to
/// a "print:" or "printasbitmap:" address (print(), printAsBitmap(),
/// printNum()), the target naming what to print.
namespace PrintRequests {

/// True when `url` is a print request's address; *asBitmap tells its kind.
bool isPrintAddress(const QByteArray &url, bool *asBitmap = nullptr);

/// The engine (Ruffle 0.6.0) takes a get-URL with a level target ("_level0")
/// as loading that address into the level, and empties the level before it
/// even fetches: a print request to a level would unload the movie. With any
/// other target it navigates, which the host catches and leaves the movie
/// alone. This rewrites the target of every GetURL action with a constant
/// print address and a level target from "_levelN" to "_printN" (same
/// length, so no offset in the code moves), which makes the engine navigate.
///
/// Returns the movie as an uncompressed (FWS) file when it rewrote something,
/// otherwise `movie` unchanged (also for AVM2 and invalid movies). Requests
/// whose address or target are computed (GetURL2) cannot be seen here.
/// `*rewritten`, when given, receives the number of actions rewritten.
QByteArray redirectLevelTargets(const QByteArray &movie, int *rewritten = nullptr);

} // namespace PrintRequests

} // namespace velorix
