#include "PagePool.h"

#include "EngineBridge.h"
#include "EnginePage.h"
#include "EngineProfile.h"

#include <QColor>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineView>

#ifdef __GLIBC__
#include <malloc.h>
#endif

Q_LOGGING_CATEGORY(lcPagePool, "velorix.flash.control", QtInfoMsg)

namespace velorix {

PageParts::PageParts() = default;
PageParts::~PageParts() = default;

std::unique_ptr<PageParts> startEnginePage(const QJsonObject &startSettings, const QColor &background)
{
    auto parts = std::make_unique<PageParts>();
    parts->page = std::make_unique<EnginePage>();
    parts->page->setBackgroundColor(background);

    parts->bridge = new EngineBridge(startSettings, parts->page.get());
    auto *channel = new QWebChannel(parts->page.get());
    channel->registerObject(QStringLiteral("host"), parts->bridge);
    parts->page->setWebChannel(channel);

    parts->view = std::make_unique<QWebEngineView>();
    parts->view->setContextMenuPolicy(Qt::NoContextMenu);
    parts->view->setAcceptDrops(false);
    parts->view->setPage(parts->page.get());
    parts->page->load(EngineProfile::pageUrl());
    return parts;
}

// Starting and freeing a page leaves the host process (browser side and the
// GPU thread) with a lot of freed heap that glibc keeps: measured here, after
// five players were closed, 240 MB of the host's PSS went back only with
// malloc_trim(). One trim a moment after such events, coalesced.
void trimFreedMemorySoon()
{
#ifdef __GLIBC__
    constexpr int TrimDelayMs = 1000;
    static bool scheduled = false;
    if (scheduled || !QCoreApplication::instance())
        return;
    scheduled = true;
    QTimer::singleShot(TrimDelayMs, QCoreApplication::instance(), [] {
        scheduled = false;
        malloc_trim(0);
    });
#endif
}

PagePool &PagePool::instance()
{
    static PagePool pool;
    return pool;
}

PagePool::~PagePool()
{
    // Past the application's end a page can no longer be freed safely: the
    // process is going anyway.
    if (!QCoreApplication::instance())
        (void)m_spare.release();
}

void PagePool::keepSparePage(bool on)
{
    m_keep = on;
    if (!on) {
        release();
        return;
    }
    if (!m_quitting && QCoreApplication::instance()) {
        m_quitting = QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                                      QCoreApplication::instance(), [] { instance().keepSparePage(false); });
    }
}

bool PagePool::isSparePageReady() const
{
    return m_spare && m_spare->ready;
}

std::unique_ptr<PageParts> PagePool::takeSpare()
{
    QObject::disconnect(m_spareReady);
    QObject::disconnect(m_spareFailed);
    return std::move(m_spare);
}

void PagePool::scheduleRefill(const QJsonObject &startSettings)
{
    constexpr int RefillDelayMs = 1500;
    m_settings = startSettings;
    if (!m_keep || m_spare || m_refillScheduled || !QCoreApplication::instance())
        return;
    m_refillScheduled = true;
    QTimer::singleShot(RefillDelayMs, QCoreApplication::instance(), [] { instance().refill(); });
}

void PagePool::refill()
{
    if (!m_refillScheduled)
        return;
    m_refillScheduled = false;
    if (!m_keep || m_spare)
        return;
    m_spare = startEnginePage(m_settings, QGuiApplication::palette().color(QPalette::Window));
    PageParts *spare = m_spare.get();
    m_spareReady = QObject::connect(spare->bridge, &EngineBridge::ready, spare->bridge,
                                    [spare](const QString &version) {
                                        spare->ready = true;
                                        spare->engineVersion = version;
                                        trimFreedMemorySoon();
                                    });
    m_spareFailed = QObject::connect(spare->bridge, &EngineBridge::failed, spare->bridge, [](const QString &reason) {
        // A spare that cannot start is of no use to anyone.
        qCWarning(lcPagePool) << "spare engine page failed:" << reason;
        QTimer::singleShot(0, QCoreApplication::instance(), [] { instance().release(); });
    });
}

void PagePool::release()
{
    m_refillScheduled = false;
    if (!m_spare)
        return;
    m_spare.reset();
    pageClosed();
}

void PagePool::pageClosed()
{
    trimFreedMemorySoon();
    collectClosedPagesSoon();
}

// A closed page's engine (its WebAssembly memory above all) stays in a
// shared renderer until the renderer's script heap is collected, which an
// idle renderer hardly does: measured, each viewer opened and closed left
// about 30 MB behind. The spare page lives in that renderer, so a collection
// asked for there frees them all.
void PagePool::collectClosedPagesSoon()
{
    constexpr int CollectDelayMs = 500;
    if (m_collectScheduled || !QCoreApplication::instance())
        return;
    m_collectScheduled = true;
    QTimer::singleShot(CollectDelayMs, QCoreApplication::instance(), [] {
        PagePool &pool = instance();
        pool.m_collectScheduled = false;
        if (pool.m_spare && pool.m_spare->ready)
            pool.m_spare->page->runJavaScript(QStringLiteral("if (typeof gc === 'function') gc();"));
    });
}

} // namespace velorix
