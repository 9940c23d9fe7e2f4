#include "uPlayerSet.h"

#include "MediaCopies.h"
#include "uDecryptor.h"

#include <FolderHandle.h>
#include <Path.h>

#include <QBuffer>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcPlayerSet, "velorix.media.players", QtInfoMsg)

namespace velorix {

namespace {

constexpr int CascadeStep = 30;

bool isVocab(const QString &mediaType)
{
    return mediaType == QLatin1String("vocab");
}

// The real extension of the name as the course wrote it; when that is none
// the viewers know, of the name as found on disc ("X.DFG" asked for, "x.dfg"
// found, or the other way round).
QString viewerExtension(const QString &asWritten, const QString &onDisc)
{
    const QString written = realExtensionOf(asWritten);
    const auto viewed = [](const QString &real) {
        const MediaFormat *format = formatOfReal(real);
        return format && format->viewer;
    };
    if (viewed(written))
        return written;
    const QString found = realExtensionOf(onDisc);
    return viewed(found) ? found : written;
}

} // namespace

TPlayerSet::TPlayerSet(const QString &contentDir, const ViewerScreen &screen, UrlOpener opener)
    : m_contentDir(contentDir)
    , m_screen(screen)
    , m_opener(std::move(opener))
    , m_streamLimit(TDecryptor::DefaultStreamLimit)
{
}

TPlayerSet::~TPlayerSet()
{
    // The windows outlive the set inside the shell window's teardown; they
    // must not call back into it.
    for (const Entry &entry : m_viewers)
        entry.viewer->setReleasedHandler(nullptr);
}

void TPlayerSet::registerViewer(ViewerClass viewerClass, std::unique_ptr<ViewerFactory> factory)
{
    m_factories[viewerClass] = std::move(factory);
}

BrowseTarget TPlayerSet::browseTarget(const QString &name) const
{
    return velorix::browseTarget(name, m_contentDir, m_installDir.isEmpty() ? m_contentDir : m_installDir);
}

int TPlayerSet::Open(const QString &fileName, const QString &mediaType, const QString &objectName,
                     const QString &userFolder)
{
    if (mediaType == QLatin1String("browse")) {
        // What the system then does with it is not looked at; a refusal
        // is the administrator's to read, the course hears nothing of it.
        const BrowseTarget target = browseTarget(fileName);
        if (!target.refusal.isEmpty())
            qCWarning(lcPlayerSet).noquote() << "browse refused:" << fileName << "-" << target.refusal;
        else if (m_opener)
            m_opener(target.url);
        return Opened;
    }

    const QString title = m_media.TypeTitle(mediaType);

    // The course's names are found as Windows finds them: the type's folder
    // and the file each by exact name first, else ignoring letter case.
    const QString contentFolder =
        path::withTrailingSeparator(path::coursePath(m_contentDir, m_media.TypeFolder(mediaType)));
    const path::FoundName found = path::findCourseName(contentFolder, fileName);
    const QString file = found.path;
    if (!found.exists || !QFileInfo(file).isFile())
        return CannotPlay;
    // The name as found on disc from here on, so every viewer reaches it.
    const QString nameOnDisc = file.mid(contentFolder.size());
    const QString realExtension = viewerExtension(fileName, nameOnDisc);

    const MediaKind kind = kindOf(realExtension);
    if (kind == MediaKind::Video && m_canRenderVideo && !m_canRenderVideo(file))
        return CannotPlay;

    std::unique_ptr<QBuffer> stream;
    if (kind == MediaKind::Flash || kind == MediaKind::Picture) {
        TDecryptor decoder;
        decoder.setSourceRoot(path::localPath(contentFolder));
        decoder.setStreamLimit(m_streamLimit);
        stream = decoder.Decode(file, QByteArray(), realExtension);
        if (!stream)
            return CannotPlay;
    }

    try {
        return openViewer(nameOnDisc, contentFolder, mediaType, objectName, userFolder, realExtension, title,
                          std::move(stream));
    } catch (...) {
        return ViewerFailed;
    }
}

int TPlayerSet::openViewer(const QString &fileName, const QString &contentFolder, const QString &mediaType,
                           const QString &objectName,
                           const QString &userFolder, const QString &realExtension, const QString &title,
                           std::unique_ptr<QBuffer> stream)
{
    // The position advances even when the object turns out to be open.
    bool centre = m_viewers.empty();
    if (!centre) {
        m_nextLeft += CascadeStep;
        m_nextTop += CascadeStep;
        const QRect screen = m_screen.geometry();
        centre = m_nextLeft >= screen.width() || m_nextTop >= screen.height();
    }

    const QString key = objectName + title;
    PlayerViewer *found = nullptr;
    for (const Entry &entry : m_viewers) {
        if (entry.viewer->MediaKey() == key) {
            found = entry.viewer;
            break;
        }
    }

    const std::optional<ViewerClass> chosen = viewerFor(realExtension, mediaType);
    if (!chosen)
        return NoViewer;
    const ViewerClass viewerClass = *chosen;

    const auto factory = m_factories.find(viewerClass);
    if (factory == m_factories.end() || !factory->second)
        return NoViewer;

    if (found) {
        found->bringToFront();
        // Closing a 3D model viewer only hid it.
        if (viewerClass == ViewerClass::ThreeD)
            found->show();
        return Opened;
    }
    // Asked again while its window is still being made (a double click, or
    // a movie's command run by the constructor's nested event loop): that
    // window is the one; it comes to the front once it is shown.
    if (const auto building = m_underConstruction.find(key); building != m_underConstruction.end()) {
        building->second = true;
        return Opened;
    }

    ViewerRequest request;
    request.fileName = fileName;
    request.contentFolder = contentFolder;
    request.objectName = objectName;
    request.typeTitle = title;
    request.userFolder = userFolder;
    request.stream = std::move(stream);
    request.companionExtension = QStringLiteral("doc");
    request.printable = m_media.IsPrintable(mediaType);
    request.savable = m_media.IsSavable(mediaType);
    request.fixedSize = mediaType != QLatin1String("video") && mediaType != QLatin1String("reference");
    request.size = isVocab(mediaType) ? QSize(400, 281) : QSize(800, 563);
    request.open = [this](const QString &f, const QString &t, const QString &o, const QString &u) {
        return Open(f, t, o, u);
    };

    m_underConstruction.emplace(key, false);
    struct Built
    {
        std::map<QString, bool> &keys;
        const QString &key;
        ~Built() { keys.erase(key); }
    } built{m_underConstruction, key};
    PlayerViewer *viewer = factory->second->create(request);
    if (!viewer)
        return ViewerFailed;
    const bool askedAgain = m_underConstruction[key];
    // Kept from here on, even when placing or showing fails.
    m_viewers.push_back({viewer, viewerClass});
    viewer->setReleasedHandler([this, viewer] { forget(viewer); });
    viewer->setOwnTaskbarEntryOnTop();
    place(*viewer, centre);
    viewer->show();
    if (askedAgain)
        viewer->bringToFront();
    return Opened;
}

void TPlayerSet::centreOnWorkArea(PlayerViewer &viewer) const
{
    viewer.move(CentredOnWorkArea(m_screen.workArea(), viewer.frameGeometry().size()));
}

void TPlayerSet::place(PlayerViewer &viewer, bool centre)
{
    if (centre) {
        centreOnWorkArea(viewer);
        const QPoint at = viewer.frameGeometry().topLeft();
        m_nextLeft = at.x();
        m_nextTop = at.y();
        return;
    }
    const QRect screen = m_screen.geometry();
    const QSize size = viewer.frameGeometry().size();
    if (m_nextLeft + size.width() <= screen.width() && m_nextTop + size.height() <= screen.height())
        viewer.move(QPoint(m_nextLeft, m_nextTop));
    else
        centreOnWorkArea(viewer);
}

void TPlayerSet::forget(PlayerViewer *viewer)
{
    m_viewers.erase(std::remove_if(m_viewers.begin(), m_viewers.end(),
                                   [viewer](const Entry &entry) { return entry.viewer == viewer; }),
                    m_viewers.end());
}

} // namespace velorix
