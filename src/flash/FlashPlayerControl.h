#pragma once

#include "engine/EngineCode.h"

#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

#include <memory>

class QIODevice;
class QMouseEvent;

namespace velorix {

/// A window control that plays Flash movies in the engine (Ruffle, hosted in
/// a web view whose page holds one player).
///
/// Events are Qt signals, emitted on the GUI thread while the engine calls
/// out; a handler may call back into the control. Every delivery into the
/// movie (FlashVars, Playing) is queued and made after the event that caused
/// it has returned, never from inside an event the movie raised.
///
/// The engine page (about 200 MB) starts when the control is first shown, on
/// warmUp(), or when GetVariable() needs it; loads made before that wait for
/// it. A control that only answers TotalFrames() never starts one, since that
/// comes from the native SWF reader.
class TFlashPlayerControl : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString Movie READ Movie WRITE SetMovie)
    Q_PROPERTY(QString FlashVars READ FlashVars WRITE SetFlashVars)
    Q_PROPERTY(bool Menu READ Menu WRITE SetMenu)
    Q_PROPERTY(int FrameNum READ FrameNum WRITE SetFrameNum)
    Q_PROPERTY(bool Playing READ Playing WRITE SetPlaying)
    Q_PROPERTY(int Quality READ Quality WRITE SetQuality)
    Q_PROPERTY(int ScaleMode READ ScaleMode WRITE SetScaleMode)
    Q_PROPERTY(int AlignMode READ AlignMode WRITE SetAlignMode)
    Q_PROPERTY(int BackgroundColor READ BackgroundColor WRITE SetBackgroundColor)
    Q_PROPERTY(bool Loop READ Loop WRITE SetLoop)
    Q_PROPERTY(QString WMode READ WMode WRITE SetWMode)
    Q_PROPERTY(QString Scale READ Scale WRITE SetScale)
    Q_PROPERTY(bool DeviceFont READ DeviceFont WRITE SetDeviceFont)
    Q_PROPERTY(bool EmbedMovie READ EmbedMovie WRITE SetEmbedMovie)
    Q_PROPERTY(QString Quality2 READ Quality2 WRITE SetQuality2)

public:
    /// Creates the control, 100 x 100 until placed. Without parent it still
    /// loads movies and answers TotalFrames().
    explicit TFlashPlayerControl(QWidget *parent = nullptr);
    ~TFlashPlayerControl() override;

    /// True when engine code was loaded when the control was created.
    bool hasEngine() const;

    /// Keeps one started engine page ready in the background for the next
    /// control (of any kind) that starts its page, so that it only loads its
    /// movie: the spare is started once a control's page is ready, with that
    /// control's settings, and refilled after each taking. It plays nothing
    /// while it waits. Off by default; switching it off frees the spare, as
    /// the application's quitting does. Call from the GUI thread.
    static void keepSparePage(bool on);
    /// True while a spare page is kept and its player has started.
    static bool isSparePageReady();

    /// Starts the engine page now (engine scripts, WASM compiled, player
    /// created) so that a later load only loads the movie: the first movie
    /// plays in that player when it asks for the settings the control had
    /// here (engineConfig()), or for the same with the menu off; otherwise
    /// it gets a player of its own, as every later movie does. Does nothing
    /// without engine or when the page is started already. engineReady()
    /// follows, or engineFailed().
    void warmUp();
    /// True once the page holds a started player.
    bool isEngineReady() const;
    /// The engine version the running page reports ("0.6.0"); empty before
    /// engineReady().
    QString engineVersion() const;

    /// `Movie`: loads and starts the movie file at `path`. A file that is
    /// missing or no valid movie loads nothing and leaves TotalFrames() at 0.
    void SetMovie(const QString &path);
    QString Movie() const;

    /// Plays the movie held in `stream` in `layer` (only layer 0, which
    /// replaces the main movie, is supported). Reads the stream whole from
    /// position 0, leaving it at its end. Returns false when the layer is not
    /// 0, there is no engine, or the data is no valid movie. On return
    /// TotalFrames() answers for the movie, and GetVariable() waits for it.
    bool LoadStreamIntoLayer(int layer, QIODevice &stream);

    /// Frame count of the movie last loaded, from the native SWF reader; 0
    /// when nothing playable is loaded or there is no engine.
    int TotalFrames() const;

    /// Value of the variable `name` of the running movie: `_level0` of an
    /// AVM1 movie, through the host's wrapper movie; an AVM2 movie answers
    /// through its own "GetVariable" callback. Waits (running the event loop,
    /// with the movie's own events held back until it returns) until the
    /// movie has started. Returns an empty text and sets *ok to false when
    /// the variable is not defined, the movie takes no calls, nothing is
    /// loaded, the wait timed out, or it is called while the movie waits for
    /// an external call's answer (the engine is busy then).
    QString GetVariable(const QString &name, bool *ok = nullptr);

    /// Answer to the external call being handled in OnFlashCall, as XML
    /// ("<string>true</string>"). Ignored outside OnFlashCall.
    void SetReturnValue(const QString &xml);

    /// `FlashVars`: kept in the control. When no movie is loaded it becomes
    /// the parameters of the next load; while a movie runs, each "name=value"
    /// pair is also set as a variable of the movie (AVM1: on `_level0`
    /// through the wrapper; AVM2: through the movie's "SetVariable"
    /// callback). Every load takes the kept text as its parameters.
    void SetFlashVars(const QString &text);
    QString FlashVars() const;

    /// Sets the one variable `name` of the running movie to `value`, which
    /// reaches it as it is: nothing in it ("&", "=", quotes, line breaks) is
    /// taken apart. AVM1: on `_level0` through the wrapper; AVM2: through
    /// the movie's "SetVariable" callback. Queued as FlashVars deliveries
    /// are, in the same order; does nothing when no movie runs. FlashVars()
    /// is left as it is.
    void SetVariable(const QString &name, const QString &value);

    /// Splits a FlashVars text into its pairs: at "&", then at the first "=".
    /// No URL decoding; empty pieces are skipped, a piece without "=" is a
    /// name with an empty value.
    static QList<QPair<QString, QString>> splitFlashVars(const QString &text);

    /// `Menu`: false reduces the engine's right-click menu. Applies from the
    /// next load (a value set right after SetMovie() applies to that load).
    void SetMenu(bool on);
    bool Menu() const;

    /// Design-time values, kept in the control and passed to the engine with
    /// each load where the engine has a counterpart: Quality/Quality2
    /// (quality), ScaleMode/Scale (scale mode), AlignMode (stage alignment:
    /// 1 left, 2 right, 4 top, 8 bottom), BackgroundColor (0xRRGGBB, -1 the
    /// movie's own), WMode (window mode). Playing pauses and resumes the
    /// running movie; a load starts it and sets Playing. FrameNum, Loop,
    /// DeviceFont and EmbedMovie have no counterpart in this engine and are
    /// only kept.
    int FrameNum() const;
    void SetFrameNum(int frame);
    bool Playing() const;
    void SetPlaying(bool playing);
    int Quality() const;
    void SetQuality(int quality);
    QString Quality2() const;
    void SetQuality2(const QString &quality);
    int ScaleMode() const;
    void SetScaleMode(int mode);
    QString Scale() const;
    void SetScale(const QString &scale);
    int AlignMode() const;
    void SetAlignMode(int mode);
    int BackgroundColor() const;
    void SetBackgroundColor(int color);
    bool Loop() const;
    void SetLoop(bool loop);
    QString WMode() const;
    void SetWMode(const QString &mode);
    bool DeviceFont() const;
    void SetDeviceFont(bool on);
    bool EmbedMovie() const;
    void SetEmbedMovie(bool on);

    /// The engine settings the next load takes from the properties above.
    QJsonObject engineConfig() const;

    /// The player's current picture, as the control shows it; a null image
    /// when the control is not shown or has no engine.
    QImage grabPicture() const;

signals:
    /// One per fscommand of the movie.
    void OnFSCommand(const QString &command, const QString &args);
    /// One per external call of the movie, with the call as XML:
    /// <invoke name="..." returntype="xml"><arguments>...</arguments></invoke>.
    /// Connect directly; the movie waits until the handlers have returned and
    /// gets what SetReturnValue() was given (null when nothing).
    void OnFlashCall(const QString &request);
    /// The engine page is started (see warmUp()).
    void engineReady();
    /// The engine page could not start its player.
    void engineFailed(const QString &reason);
    /// The movie asked to be printed (AVM1 print() or printAsBitmap(), or a
    /// navigation to a "print:" address); `asBitmap` for printAsBitmap. The
    /// engine itself prints nothing and the movie goes on running untouched.
    /// Delivered after the movie's event has returned, in order with the
    /// fscommands.
    void OnPrintRequest(bool asBitmap);

protected:
    /// Left-button press over the movie, in the control's coordinates. The
    /// press then goes on to the engine. Does nothing here.
    virtual void OnMouseDown(const QMouseEvent &event);
    /// Mouse move over the movie (event.buttons() tells whether the left
    /// button is held). The move then goes on to the engine. Does nothing here.
    virtual void OnMouseMove(const QMouseEvent &event);

    void showEvent(QShowEvent *event) override;

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace velorix
