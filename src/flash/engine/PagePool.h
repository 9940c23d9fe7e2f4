#pragma once

#include <QJsonObject>
#include <QMetaObject>
#include <QString>

#include <memory>

class QColor;
class QWebEngineView;

namespace velorix {

class EngineBridge;
class EnginePage;

/// One engine page and what goes with it: the bridge the page sees on its
/// web channel and the view that shows it.
struct PageParts
{
    PageParts();
    ~PageParts();

    // Members go in reverse order: the view before its page.
    std::unique_ptr<EnginePage> page;
    std::unique_ptr<QWebEngineView> view;
    EngineBridge *bridge = nullptr;  // the page's child
    /// True once the page's player has started.
    bool ready = false;
    QString engineVersion;
};

/// Makes a page, its bridge and its view (parentless, shown nowhere yet) and
/// starts loading the page, whose player starts with `startSettings`.
std::unique_ptr<PageParts> startEnginePage(const QJsonObject &startSettings, const QColor &background);

/// Gives the heap that glibc keeps after pages started or closed back to
/// the system a moment later; calls close together make one trim.
void trimFreedMemorySoon();

/// The process's spare engine page and what closed pages leave behind.
///
/// At most one started page waits for the next player. It is made once a
/// player's page is ready (not before: the shell's own page starts first,
/// and two pages starting at once on a small machine delay both), and a
/// moment later still, so that the movie the player loads gets the CPU
/// first. Used from the GUI thread only.
class PagePool
{
public:
    static PagePool &instance();

    /// See TFlashPlayerControl::keepSparePage(). Switching it on also
    /// arranges that the application's quitting switches it off, since
    /// pages must go while the application (their profile's parent) lives.
    void keepSparePage(bool on);
    bool keepsSparePage() const { return m_keep; }
    /// True while a spare page exists and its player has started.
    bool isSparePageReady() const;

    /// The spare page, started or still starting, with no connection left
    /// to the pool; null when there is none.
    std::unique_ptr<PageParts> takeSpare();
    /// A player's page that started with `startSettings` is ready: when a
    /// spare is kept and none waits, one is made with those settings soon.
    void scheduleRefill(const QJsonObject &startSettings);
    /// A player's page was freed.
    void pageClosed();

private:
    PagePool() = default;
    ~PagePool();

    void refill();
    void release();
    void collectClosedPagesSoon();

    bool m_keep = false;
    bool m_refillScheduled = false;
    bool m_collectScheduled = false;
    QJsonObject m_settings;  // those of the player that asked last
    std::unique_ptr<PageParts> m_spare;
    QMetaObject::Connection m_spareReady;
    QMetaObject::Connection m_spareFailed;
    QMetaObject::Connection m_quitting;
};

} // namespace velorix
