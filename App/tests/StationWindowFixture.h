#pragma once

// The station window showing the Camera Station, as the application builds
// it, for tests that drive the whole window: made at `frame`, with the given
// settings removed before and after, and gone only once its model has settled.
#include "CameraStation/CameraStationRootView.h"
#include "CameraStation/CompactStation.h"
#include "CameraStation/Window/PreviewWindowFitter.h"
#include "Shell/AppModeRouter.h"
#include "Common/StandardDefaults.h"
#include "Shell/StationWindow.h"

#include "StationSettle.h"

#include <QuilPlatform/UserDefaults.h>

#include <QPointer>
#include <QRect>
#include <QStringList>

#include <memory>

namespace quil::test {

struct StationWindowFixture {
    explicit StationWindowFixture(QRect frame, QStringList clearedKeys = {}) : m_clearedKeys(std::move(clearedKeys))
    {
        for (const QString &key : m_clearedKeys)
            defaults().remove(key);
        defaults().set(QStringLiteral("prefStartupMode"), 1);
        station = std::make_unique<StationWindow>(defaults());
        station->setGeometry(frame);
        station->show();
        root = qobject_cast<CameraStationRootView *>(station->router()->stationView());
        if (root)
            settle.watch(root->model());
    }
    ~StationWindowFixture()
    {
        station.reset();
        settle.wait();
        for (const QString &key : m_clearedKeys)
            defaults().remove(key);
        defaults().remove(QStringLiteral("prefStartupMode"));
    }
    StationWindowFixture(const StationWindowFixture &) = delete;
    StationWindowFixture &operator=(const StationWindowFixture &) = delete;

    static UserDefaults &defaults() { return StandardDefaults::shared(); }

    // The fitter has nothing left to do: the window stands still and a fit now
    // leaves it as it is. A resize while a fit still animates is overtaken by its end.
    bool fitted() const
    {
        PreviewWindowFitter *fitter = root->fitter();
        if (fitter->isAnimating() || CompactStation::isResizing(station.get()))
            return false;
        const QSize before = station->size();
        fitter->fit();
        return !fitter->isAnimating() && station->size() == before;
    }

    StationSettle settle;
    std::unique_ptr<StationWindow> station;
    QPointer<CameraStationRootView> root;

private:
    QStringList m_clearedKeys;
};

} // namespace quil::test
