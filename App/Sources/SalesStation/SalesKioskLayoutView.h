#pragma once

#include <QPointer>
#include <QStringList>
#include <QString>
#include <QWidget>

#include <optional>

namespace quil {

class KioskButton;
class KioskLegacyCanvas;
class SalesStationModel;
class UserDefaults;
class WindowAccessor;

// The Sales Station's full-screen customer screen: the movie playing large
// on the theme's artwork (or a black "Scan Barcode" prompt), the movie's
// name, the model's notices, and the "Make Movie", "Stop Movie" and "Find
// Movie" buttons (the first and last when the settings show them). Space
// stops the movie unless the scanner is in the middle of a code. While shown
// it holds the station window as a kiosk on the chosen screen
// (KioskWindow) and gives it back when hidden or gone. The art is looked up
// again at every recomputation (a kiosk setting, the movie, a notice, the
// root view's own), so a theme's files copied in while it runs show then.
//
// A child of the Sales Station's root view; main thread. The model and the
// settings outlive it.
class SalesKioskLayoutView : public QWidget {
    Q_OBJECT

public:
    static inline const QString kModeName = QStringLiteral("Sales Station — Kiosk");

    // `builtInArtFolder`: where the application's own art lies (tests pass theirs).
    SalesKioskLayoutView(SalesStationModel &model, UserDefaults &defaults, QWidget *parent = nullptr);
    SalesKioskLayoutView(SalesStationModel &model, UserDefaults &defaults, QString builtInArtFolder,
                         QWidget *parent = nullptr);
    ~SalesKioskLayoutView() override;

    // Looks the art and the button settings up again and rebuilds what they
    // changed; nothing when they are as before.
    void recompute();

    KioskLegacyCanvas *canvas() const { return m_canvas; }
    KioskButton *makeButton() const { return m_makeButton; }
    KioskButton *stopButton() const { return m_stopButton; }
    KioskButton *findButton() const { return m_findButton; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // What the layout was built from: the button settings, the art folder and
    // each art file found (path, time and size, so a file replaced shows too).
    struct Look {
        bool showMake = false;
        bool showFind = false;
        QString folder;
        QStringList art;
        bool operator==(const Look &) const = default;
    };
    Look currentLook() const;
    void rebuild();
    void placeButton(QPointer<KioskButton> &slot, bool shown, const QString &title, const QString &art,
                     const QString &pressedArt, const QString &symbol);
    void showClip();
    void showNotice();
    void updateMakeEnabled();
    void stopMovie();
    std::optional<QString> artURL(const QString &fileName) const;

    SalesStationModel &m_model;
    UserDefaults &m_defaults;
    QString m_builtInArtFolder;
    KioskLegacyCanvas *m_canvas;
    QPointer<KioskButton> m_makeButton;
    QPointer<KioskButton> m_stopButton;
    QPointer<KioskButton> m_findButton;
    QPointer<WindowAccessor> m_windowAccessor;
    std::optional<Look> m_look;
};

} // namespace quil
