#pragma once

#include "SalesStation/SalesStationModel.h"

#include <QWidget>

#include <memory>

class QScrollArea;
class QStackedWidget;
class QTabBar;

namespace quil {

class Clock;
class EncoderCheck;
class EncoderMissingAlert;
class SalesSellingPane;
class SalesSheets;
class UserDefaults;

// The Sales Station's content of the station window. It owns the station's
// model for its whole life, starts it when it comes on screen and stops it
// when it goes (a window minimised or hidden to the tray has not gone: its
// station runs on), and shows one of two layouts, chosen afresh from the kiosk
// setting whenever the layout is recomputed: the kiosk layout, or the normal
// one with its four tabs (selling, and the Sales, upload and general
// settings). The sheets and the processing card sit over both. While on
// screen it tells the station navigation so. Made by the station-mode router;
// main thread.
class SalesStationRootView : public QWidget {
    Q_OBJECT
public:
    enum class SalesTab { sales, pref, uploads, general };
    static QList<SalesTab> allTabs();
    static QString title(SalesTab tab);

    // "QuilVideo Sales Station - (Running on Intel)" for the processor family `family`.
    static QString windowTitleText(const QString &family);

    explicit SalesStationRootView(QWidget *parent = nullptr);
    // With the model's setup (tests pass their defaults, clock, bus and check).
    explicit SalesStationRootView(SalesStationModel::Setup setup, QWidget *parent = nullptr);
    ~SalesStationRootView() override;

    SalesStationModel &model() const { return *m_model; }
    SalesSheets &sheets() const { return *m_sheets; }

    SalesTab selectedTab() const { return m_selectedTab; }
    void selectTab(SalesTab tab);
    bool showsKioskLayout() const;

    // The full-screen kiosk layout, shown instead of the tabs while the kiosk
    // setting asks for it; the view takes ownership. Until one is set the
    // normal layout stands in for it.
    void setKioskLayout(QWidget *layout);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // Reads the kiosk setting and shows the layout it asks for.
    void chooseLayout();
    void showSettingsForm(SalesTab tab);

    UserDefaults &m_defaults;
    Clock &m_clock;
    EncoderCheck &m_encoderCheck;
    MoviePlayer::AudioOutput m_audio;
    std::unique_ptr<SalesStationModel> m_model;
    SalesTab m_selectedTab = SalesTab::sales;
    QStackedWidget *m_layouts;
    QWidget *m_normal;
    QWidget *m_kiosk = nullptr;
    QTabBar *m_tabs;
    QStackedWidget *m_tabContent;
    SalesSellingPane *m_selling;
    QScrollArea *m_settings;
    SalesSheets *m_sheets = nullptr;
    EncoderMissingAlert *m_encoderAlert = nullptr;
};

} // namespace quil
