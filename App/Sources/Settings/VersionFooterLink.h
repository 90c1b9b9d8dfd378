#pragma once

#include <QuilPlatform/AsyncTask.h>
#include <QuilPlatform/Clock.h>

#include <QList>
#include <QPair>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;

namespace quil {

class UserDefaults;
class VersionDiagnosticsSheet;

// The small version line at the foot of the station windows: which build runs
// on which processor family. A click enlarges it for 10 seconds; a second
// click shrinks it at once. A press held 1.5 seconds without moving more than
// 10 points opens the support diagnostics sheet over the footer's window.
// Nothing it started runs on once it is destroyed, and an open sheet closes
// with it. Main thread.
class VersionFooterLink : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool zoomed READ isZoomed NOTIFY zoomedChanged)
public:
    enum class Style { kioskDark, kioskLegacy, system };
    using Rows = QList<QPair<QString, QString>>;

    static constexpr std::chrono::seconds kZoomDuration{10};
    static constexpr std::chrono::milliseconds kLongPressDuration{1500};
    // How far a long press may move, in points.
    static constexpr int kLongPressSlop = 10;

    // `defaults` and `clock` are handed on to the diagnostics sheet.
    VersionFooterLink(QString modeName, Style style, Rows extraRows, QWidget *parent = nullptr,
                      Clock &clock = Clock::system(), UserDefaults *defaults = nullptr);
    ~VersionFooterLink() override;

    QString modeName() const { return m_modeName; }
    Style style() const { return m_style; }
    Rows extraRows() const { return m_extraRows; }
    bool isZoomed() const { return m_zoomed; }
    QString text() const;

    // The line: the build's short description + " - Running On " + the processor family.
    static QString lineText();
    // The processor's maker as Linux reports it (/proc/cpuinfo), read once.
    static QString processorFamily();
    // From the text of /proc/cpuinfo: "Intel" or "AMD" by its vendor_id, else
    // the build's rule ("Intel" for x86-64, "Apple Silicon" for 64-bit ARM,
    // else the architecture name `buildArchitecture`).
    static QString processorFamily(const QString &cpuInfo, const QString &buildArchitecture);

    // One tap: toggles the enlargement; enlarging starts the 10 seconds anew.
    void tap();
    // What a long press does: opens the diagnostics sheet (or raises the open one).
    void showDiagnostics();
    // The open diagnostics sheet, or none.
    VersionDiagnosticsSheet *diagnosticsSheet() const;

Q_SIGNALS:
    void zoomedChanged();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    enum class Press { none, pending, moved, longPress };

    QCoro::Task<> shrinkLater(CancelToken token);
    QCoro::Task<> longPressLater(CancelToken token);
    void setZoomed(bool zoomed);
    void applyLook();

    QString m_modeName;
    Style m_style;
    Rows m_extraRows;
    Clock &m_clock;
    UserDefaults *m_defaults;
    QLabel *m_label;
    bool m_zoomed = false;
    AsyncTask m_zoomTask;
    Press m_press = Press::none;
    QPointF m_pressAt;
    AsyncTask m_longPress;
    QPointer<VersionDiagnosticsSheet> m_sheet;
};

} // namespace quil
