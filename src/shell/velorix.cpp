// The Velorix host: plays the course shell start.swf of its installation (the
// working directory) and serves the shell's commands.
#include "CatalogueMovieCheck.h"
#include "HtmlReportPrinter.h"
#include "IniSettings.h"
#include "LockFileInstanceGuard.h"
#include "MessageBoxMessenger.h"
#include "MountedVolumes.h"
#include "ScreenColormap.h"
#include "ShellCommandObjects.h"
#include "ShellStartupUi.h"
#include "Startup.h"
#include "StoreDatabaseCheck.h"
#include "SystemInstallMode.h"

#include <CanRenderVideo.h>
#include <uDecryptor.h>
#include <uJpegViewer.h>
#include <uMesh.h>

#include <DesktopShortcutFiles.h>
#include <FlashPlayerControl.h>
#include <engine/EngineSetup.h>
#include <uMeshView.h>

#include <QApplication>
#include <QLoggingCategory>

int main(int argc, char *argv[])
{
    using namespace velorix;

    // Must precede the application object. Viewer windows each hold one more
    // player: their pages share the shell's renderer process, and a started
    // page waits for the next one.
    EngineSetup::registerUrlScheme();
    EngineSetup::shareEngineProcess();
    // The 3D window draws with the fixed-function pipeline, which only a
    // compatibility context offers; the format must be the default before
    // the shared contexts are made with the application.
    TMeshView::setDefaultSurfaceFormat();
    QApplication app(argc, argv);
    useScreenColormap();
    TFlashPlayerControl::keepSparePage(true);

    // The database password and cipher key may come from the settings file;
    // an absent or unreadable file leaves the store's defaults.
    IniSettings settings(IniSettings::defaultPath());
    if (!settings.load())
        qWarning().noquote() << "velorix: settings file not read:" << settings.errorString();
    const EngineSetup::Rendering rendering = EngineSetup::chooseRendering(
        EngineSetup::engineRendering(settings.value(QStringLiteral("GeneralSettings"), QStringLiteral("EngineRendering"))));
    if (rendering == EngineSetup::Rendering::Software)
        qInfo().noquote() << "velorix: the Flash engine draws in software";
    MessageBoxMessenger messenger;
    LockFileInstanceGuard guard;
    SystemInstallMode installMode;
    MountedVolumes volumes;
    // What the shell's commands work with, built once for the program's run;
    // the shell window makes the player set itself.
    HtmlReportPrinter printer;
    DesktopShortcutFiles shortcuts;
    ShellCommandServices shellServices;
    shellServices.settingsPath = IniSettings::defaultPath();
    shellServices.shortcuts = &shortcuts;
    shellServices.mediaStreamLimit = TDecryptor::StreamLimit(settings);
    shellServices.pictureMemoryLimit = TJpegViewer::MemoryLimit(settings);
    shellServices.modelByteLimit = TGLMultyMesh::ByteLimit(settings);
    shellServices.videoRenderTestMs = VideoRenderTestBound(settings);
    shellServices.printer = &printer;
    ShellStartupUi ui(messenger, ShellCommandObjects::factory(settings), shellServices);

    StartupServices services;
    services.installEngine = [] {
        QString reason;
        const bool ok = installFlashEngine(&reason);
        if (!ok)
            qWarning().noquote() << "velorix: Flash engine not installed:" << reason;
        return ok;
    };
    services.guard = &guard;
    services.installMode = &installMode;
    services.volumes = &volumes;
    services.messenger = &messenger;
    services.ui = &ui;
    services.createChecker = [&settings](const SharedState &state) {
        return std::make_unique<StoreDatabaseCheck>(state, settings);
    };
    services.createCatalogue = [] { return std::make_unique<CatalogueMovieCheck>(); };

    Startup startup(services);
    return startup.run();
}
